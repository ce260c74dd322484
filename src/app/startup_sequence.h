#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data_directory.h"
#include "app/main_window_entry.h"
#include "app/startup_feedback.h"
#include "app/startup_update.h"
#include "core/environment.h"
#include "platform/single_instance_lock.h"

// The client program's entry: command line, single-instance lock, data directory, store, the
// start-up update gate, then the hand-over to the main window.
namespace kestrova::app {

struct StartupCollaborators {
    std::shared_ptr<platform::SingleInstanceLock> single_instance_lock;
    AlreadyRunningMessage already_running_message;
    std::function<std::unique_ptr<StartupFeedback>()> make_feedback;
    UpdateInfoFetcher fetch_update_info;
    UpdateStarter start_update;
    // Yields the main-window entry; the main window's code is reached only through this call.
    std::function<MainWindowEntry()> load_main_window;
    BuildFacts build;
    core::EnvironmentReader environment;
};

// Exit status: 2 usage error, 1 already running, 0 when start-up ends at the update gate,
// otherwise the main-window entry's status. Other failures propagate after the start-up window
// is closed and the lock released.
int run_startup(const std::vector<std::string>& args, StartupCollaborators collaborators);

}  // namespace kestrova::app
