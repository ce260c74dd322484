#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "update/metadata_fetch.h"
#include "update/update_description.h"
#include "update/update_fetch.h"
#include "update/updater_runtime.h"

// The client's side of an update: decide which wizard to start, bring that wizard up to date, and
// start it as a process of its own. The wizard fetches and checks everything again itself.
namespace kestrova::update {

struct UpdateWizardRequest : UpdateParameters {
    ProgressCallback progress;
};

// Starts a program with its arguments (argv[0] the program) as a new process that inherits no
// handles, without waiting; throws when it cannot be started.
using ProcessStarter = std::function<void(const std::vector<std::string>& argv)>;

struct WizardLaunchServices {
    FetchJson fetch = checked_fetch_json_with(METADATA_TIMEOUT);
    std::chrono::seconds download_timeout = DOWNLOAD_TIMEOUT;
    ProcessStarter start_process;  // the detached start of the platform when empty
    std::int64_t own_pid = 0;      // this process's id when 0
};

// The wizard's command line for the update, waiting for wait_pid.
std::vector<std::string> wizard_command_line(const std::filesystem::path& program,
                                             const UpdateParameters& request,
                                             std::int64_t wait_pid);

// Fails with UpdatePreparationError (or a validation or file-system error, unchanged) before the
// wizard runs; after it returns, the caller ends the client so that the wizard can replace files.
void start_update_wizard(const UpdateWizardRequest& request,
                         const WizardLaunchServices& services = {});

}  // namespace kestrova::update
