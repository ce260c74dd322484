#include "app/startup_sequence.h"

#include <spdlog/spdlog.h>

#include "app/command_line.h"
#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "core/service_urls.h"
#include "store/client_store.h"

namespace kestrova::app {
namespace {

// Until the main window takes over, every way out closes the start-up window and releases the
// lock.
class StartupExit {
  public:
    StartupExit(std::shared_ptr<platform::SingleInstanceLock> lock, StartupFeedback& feedback)
        : lock_(std::move(lock)), feedback_(feedback) {}
    ~StartupExit() {
        if (!handed_over_) {
            feedback_.close();
            lock_->release();
        }
    }
    StartupExit(const StartupExit&) = delete;
    StartupExit& operator=(const StartupExit&) = delete;
    void hand_over() { handed_over_ = true; }

  private:
    std::shared_ptr<platform::SingleInstanceLock> lock_;
    StartupFeedback& feedback_;
    bool handed_over_ = false;
};

}  // namespace

int run_startup(const std::vector<std::string>& args, StartupCollaborators c) {
    const CommandLineOutcome parsed = parse_command_line(args);
    if (!parsed.command_line) return parsed.exit_status;
    const CommandLine& command_line = *parsed.command_line;

    auto lock = c.single_instance_lock ? c.single_instance_lock
                                       : std::make_shared<platform::SingleInstanceLock>();
    if (!lock->acquire()) {
        c.already_running_message();
        return 1;
    }

    std::unique_ptr<StartupFeedback> feedback;
    try {
        feedback = c.make_feedback();
    } catch (...) {
        lock->release();
        throw;
    }
    StartupExit exit_guard(lock, *feedback);

    const auto data_dir = startup_data_dir(command_line.data_dir, c.build, c.environment);
    feedback->show(STARTING_MESSAGE);
    feedback->update("正在读取本地配置...");
    if (command_line.data_dir.empty()) {
        migrate_legacy_data_dir(legacy_frozen_data_dir(c.build), data_dir);
    }
    spdlog::info("data directory: {}", core::path_to_utf8(data_dir));
    store::ClientStore store(core::database_path(data_dir));
    std::string base_url = store.load_session().base_url;
    if (base_url.empty()) base_url = core::default_client_api_base_url();

    feedback->update("正在检查更新...");
    const auto decision = check_startup_update(store, base_url, c.fetch_update_info, c.build);
    if (handle_startup_update(decision, data_dir, *feedback, c.start_update)) return 0;

    feedback->update("正在打开主窗口...");
    feedback->close();
    exit_guard.hand_over();
    MainWindowEntry main_window;
    try {
        main_window = c.load_main_window();
    } catch (...) {
        lock->release();
        throw;
    }
    MainWindowOptions options;
    options.single_instance_lock = lock;
    options.lock_already_acquired = true;
    options.already_running_message = c.already_running_message;
    options.startup_update_checked = true;
    return main_window(args, options);
}

}  // namespace kestrova::app
