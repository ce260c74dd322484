#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/single_instance_lock.h"

namespace kestrova::store {
class ClientStore;
}

// The entry of the main window: takes the lock unless start-up handed it over, resolves the data
// directory, opens the store and runs the window until it closes.
namespace kestrova::app {

using AlreadyRunningMessage = std::function<void()>;

struct MainWindowOptions {
    std::shared_ptr<platform::SingleInstanceLock> single_instance_lock;
    bool lock_already_acquired = false;
    AlreadyRunningMessage already_running_message;
    bool startup_update_checked = false;
};

// Creates the main window on the store and runs its event loop; answers the exit status.
using MainWindowRunner = std::function<int(store::ClientStore& store, bool startup_update_checked)>;

// What the start-up sequence calls once the update gate has passed.
using MainWindowEntry =
    std::function<int(const std::vector<std::string>& args, MainWindowOptions options)>;

// 0 after the main window closes, 1 when another client is running, 2 on a usage error.
int run_main_window_entry(const std::vector<std::string>& args, MainWindowOptions options,
                          const MainWindowRunner& run_window);

}  // namespace kestrova::app
