#include "app/main_window_entry.h"

#include "app/command_line.h"
#include "app/data_directory.h"
#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "store/client_store.h"

#include <spdlog/spdlog.h>

namespace kestrova::app {
namespace {

// Releases the lock however the entry ends, when this entry owns it.
struct LockRelease {
    std::shared_ptr<platform::SingleInstanceLock> lock;
    ~LockRelease() {
        if (lock) lock->release();
    }
};

}  // namespace

int run_main_window_entry(const std::vector<std::string>& args, MainWindowOptions options,
                          const MainWindowRunner& run_window) {
    const CommandLineOutcome parsed = parse_command_line(args);
    if (!parsed.command_line) return parsed.exit_status;
    auto lock = options.single_instance_lock ? options.single_instance_lock
                                             : std::make_shared<platform::SingleInstanceLock>();
    if (!options.lock_already_acquired) {
        if (!lock->acquire()) {
            if (options.already_running_message) options.already_running_message();
            return 1;
        }
    }
    LockRelease release{lock};

    const std::string& data_dir_arg = parsed.command_line->data_dir;
    const BuildFacts build = this_build();
    const auto data_dir = main_window_data_dir(data_dir_arg, build, core::process_environment());
    if (data_dir_arg.empty()) migrate_legacy_data_dir(legacy_frozen_data_dir(build), data_dir);
    spdlog::info("data directory: {}", core::path_to_utf8(data_dir));
    store::ClientStore store(core::database_path(data_dir));
    return run_window(store, options.startup_update_checked);
}

}  // namespace kestrova::app
