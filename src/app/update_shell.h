#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/data_directory.h"
#include "app/startup_feedback.h"
#include "core/update_decision.h"

// Starting an accepted update from start-up: the update wizard in a packaged build, else (or when
// the wizard cannot be started) the download page in the user's browser.
namespace kestrova::app {

// Everything the update wizard needs to take over.
struct UpdateWizardRequest {
    std::filesystem::path install_dir;
    std::filesystem::path staging_root;
    std::string manifest_url;
    std::string routes_url;
    std::string full_manifest_url;
    bool force_full_repair = false;
    std::string download_url;
    std::string current_version;
    std::string target_version;
    std::function<void(const std::string&)> progress;
};

// Prepares the update and starts the wizard; throws with a user-facing message on failure.
using UpdateWizardStarter = std::function<void(const UpdateWizardRequest&)>;

struct UpdateShellDependencies {
    BuildFacts build;
    // Empty until the update preparation is wired in: the packaged build then falls back to the
    // download page as if the wizard had failed to start.
    UpdateWizardStarter start_update_wizard;
    std::function<bool(const std::string&)> open_url;
};

inline constexpr const char* WIZARD_START_FAILED_TITLE = "启动更新程序失败";

void start_update_from_shell(const core::UpdateDecision& decision,
                             const std::filesystem::path& data_dir, StartupFeedback& feedback,
                             const UpdateShellDependencies& dependencies);

}  // namespace kestrova::app
