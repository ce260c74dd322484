#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data_directory.h"
#include "app/startup_feedback.h"
#include "app/startup_update.h"
#include "core/environment.h"
#include "platform/single_instance_lock.h"

namespace kestrova::store {
class ClientStore;
}

// The client program's entry: command line, single-instance lock, data directory, store, the
// start-up update gate, then the main window on that same store.
namespace kestrova::app {

using AlreadyRunningMessage = std::function<void()>;

// Creates the main window on the store start-up opened, runs its event loop until the window
// closes and answers the exit status. The lock stays held meanwhile.
using MainWindowRunner = std::function<int(store::ClientStore& store, bool startup_update_checked)>;

struct StartupCollaborators {
    std::shared_ptr<platform::SingleInstanceLock> single_instance_lock;
    AlreadyRunningMessage already_running_message;
    std::function<std::unique_ptr<StartupFeedback>()> make_feedback;
    // Called once the data directory is known, before anything is read or copied there; left
    // empty, nothing is logged to a file.
    std::function<void(const std::filesystem::path& data_dir)> open_log_file;
    UpdateInfoFetcher fetch_update_info;
    UpdateStarter start_update;
    // Yields the main window; the main window's code is reached only through this call.
    std::function<MainWindowRunner()> load_main_window;
    BuildFacts build;
    core::EnvironmentReader environment;
};

// Exit status: 2 usage error, 1 already running, 0 when start-up ends at the update gate,
// otherwise the main window's status. Other failures propagate after the start-up window is
// closed and the lock released. The lock is released when the main window has closed.
int run_startup(const std::vector<std::string>& args, StartupCollaborators collaborators);

}  // namespace kestrova::app
