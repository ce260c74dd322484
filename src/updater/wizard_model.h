#pragma once

#include <array>
#include <string>

#include "updater/wizard_events.h"

// Everything the wizard's window shows, and how the worker's events and the buttons change it.
namespace kestrova::updater {

class WizardModel {
  public:
    WizardModel(std::string current_version, std::string target_version);

    // "当前版本：0.2.75    最新版本：latest"
    std::string version_line() const;

    // Start or retry: false (nothing changes) while an update is running. Otherwise running,
    // both buttons disabled, the texts and steps reset.
    bool start();
    void apply(const WizardEvent& event);
    // The window manager's close request is ignored while an update runs.
    bool may_close() const { return !running_; }

    bool running() const { return running_; }
    const std::string& status() const { return status_; }
    const std::string& detail() const { return detail_; }
    int progress() const { return progress_; }
    const std::array<std::string, STEP_NAMES.size()>& steps() const { return steps_; }
    bool retry_enabled() const { return retry_enabled_; }
    bool close_enabled() const { return close_enabled_; }

  private:
    std::string current_version_;
    std::string target_version_;
    bool running_ = false;
    std::string status_ = "准备更新...";
    std::string detail_;
    int progress_ = 0;
    std::array<std::string, STEP_NAMES.size()> steps_;
    bool retry_enabled_ = false;
    bool close_enabled_ = true;
};

}  // namespace kestrova::updater
