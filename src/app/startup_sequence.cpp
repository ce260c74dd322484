#include "app/startup_sequence.h"

#include <spdlog/spdlog.h>

#include "app/command_line.h"
#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "core/service_urls.h"
#include "core/version.h"
#include "store/client_store.h"

namespace kestrova::app {
namespace {

// Releases the lock however start-up and the main window end.
class LockRelease {
  public:
    explicit LockRelease(std::shared_ptr<platform::SingleInstanceLock> lock)
        : lock_(std::move(lock)) {}
    ~LockRelease() { lock_->release(); }
    LockRelease(const LockRelease&) = delete;
    LockRelease& operator=(const LockRelease&) = delete;

  private:
    std::shared_ptr<platform::SingleInstanceLock> lock_;
};

// Closes the start-up window on every way out before the main window opens.
class FeedbackClose {
  public:
    explicit FeedbackClose(StartupFeedback& feedback) : feedback_(feedback) {}
    ~FeedbackClose() { close(); }
    FeedbackClose(const FeedbackClose&) = delete;
    FeedbackClose& operator=(const FeedbackClose&) = delete;
    void close() {
        if (open_) feedback_.close();
        open_ = false;
    }

  private:
    StartupFeedback& feedback_;
    bool open_ = true;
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
    const LockRelease release_lock(lock);

    const std::unique_ptr<StartupFeedback> feedback = c.make_feedback();
    FeedbackClose close_feedback(*feedback);

    const auto data_dir = startup_data_dir(command_line.data_dir, c.build, c.environment);
    // Before anything is written into it (the log comes first).
    secure_data_dir(data_dir, c.build);
    if (c.open_log_file) c.open_log_file(data_dir);
    spdlog::info("kestrova-client {} starting; data directory: {}", core::VERSION,
                 core::path_to_utf8(data_dir));
    feedback->show(STARTING_MESSAGE);
    feedback->update("正在读取本地配置...");
    if (command_line.data_dir.empty()) {
        migrate_legacy_data_dir(legacy_frozen_data_dir(c.build), data_dir);
    }
    store::ClientStore store(core::database_path(data_dir));
    // The configured service, never a root a saved session remembers from another one.
    const std::string base_url = core::default_client_api_base_url();

    feedback->update("正在检查更新...");
    const auto decision = check_startup_update(store, base_url, c.fetch_update_info, c.build);
    if (handle_startup_update(decision, data_dir, *feedback, c.start_update)) return 0;

    feedback->update("正在打开主窗口...");
    close_feedback.close();
    const MainWindowRunner run_main_window = c.load_main_window();
    return run_main_window(store, true);
}

}  // namespace kestrova::app
