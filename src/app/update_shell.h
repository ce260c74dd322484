#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/data_directory.h"
#include "app/startup_feedback.h"
#include "core/update_decision.h"
#include "update/wizard_launch.h"

// Starting an accepted update from start-up: the update wizard in a packaged build, else (or when
// the wizard cannot be started) the download page in the user's browser.
namespace kestrova::app {

// Everything the update wizard needs to take over.
using UpdateWizardRequest = update::UpdateWizardRequest;

// Prepares the update and starts the wizard; throws with a user-facing message on failure.
using UpdateWizardStarter = std::function<void(const UpdateWizardRequest&)>;

struct UpdateShellDependencies {
    BuildFacts build;
    // Empty: the packaged build falls back to the download page as if the wizard had failed to
    // start.
    UpdateWizardStarter start_update_wizard;
    std::function<bool(const std::string&)> open_url;
};

inline constexpr const char* WIZARD_START_FAILED_TITLE = "启动更新程序失败";

void start_update_from_shell(const core::UpdateDecision& decision,
                             const std::filesystem::path& data_dir, StartupFeedback& feedback,
                             const UpdateShellDependencies& dependencies);

}  // namespace kestrova::app
