#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "api/merchant_client_api.h"
#include "store/client_store.h"
#include "sync/ui_message_router.h"
#include "sync/ui_queue.h"
#include "ui/client_section.h"
#include "ui/logic/account_service.h"
#include "ui/logic/server_connection.h"
#include "ui/logic/settings_access.h"
#include "ui/logic/subject_filter.h"
#include "ui/logic/task_log_relay.h"
#include "ui/logic/update_gate.h"
#include "ui/new_request_toast.h"

class QCloseEvent;
class QVBoxLayout;

namespace kestrova::ui {

class InputPrompter;
class LoginPage;
class MainShell;
class MessagePresenter;
class MerchantClientApp;

// The places later parts of the client plug into the window. Each one left empty does nothing.
struct WindowHooks {
    // Right after the session and the UI queue exist, before any page is built: where the sync
    // engine binds to the window.
    std::function<void(MerchantClientApp&)> window_created;
    // The launch-state rule of the installation verification, right after the session is loaded.
    std::function<void(MerchantClientApp&)> record_update_launch_state;
    // The in-app update gate: starts the sync workers once the start-up update check allows it.
    std::function<void(MerchantClientApp&)> start_workers_after_update_check;
    // Starts the sync workers (the poll worker and the sync worker with its first pass); the gate
    // calls it through MerchantClientApp::start_sync_workers once the workers may run.
    std::function<void(MerchantClientApp&)> start_sync_workers;
    // Ends the sync workers of the current login once their stop signal is set, returning when
    // they have (logout, password change, window close).
    std::function<void(MerchantClientApp&)> stop_sync_workers;
    // The start-up update check, UPDATE_CHECK_DELAY_MS after construction.
    std::function<void(MerchantClientApp&)> startup_update_check;
    // The updater runtime maintenance, UPDATER_RUNTIME_MAINTENANCE_DELAY_MS after construction.
    std::function<void(MerchantClientApp&)> updater_runtime_maintenance;
    // The clean-up of old invoice PDFs, started when the window opens with a saved login.
    std::function<void(MerchantClientApp&)> start_pdf_cleanup;
    // A manual sync pass ("查看" of the new-request notice).
    std::function<void(MerchantClientApp&)> sync_and_refresh_async;
    // The result and edit upload on a thread of its own; the delivery sender woken.
    std::function<void(MerchantClientApp&)> trigger_task_result_sync;
    std::function<void(MerchantClientApp&)> wake_delivery_sender;
};

// Everything the window takes from outside, so tests run it against fakes or the sandbox.
struct AppEnvironment {
    AccountService* account_service = nullptr;
    MessagePresenter* messages = nullptr;
    InputPrompter* prompts = nullptr;
    std::string default_base_url;
    std::string host_name;
    std::filesystem::path brand_dir;
    // Runs the job on a background thread of the program, joined once the window is gone.
    std::function<void(std::function<void()>)> run_in_background;
    std::function<void(const std::string&)> open_url;
    // Shows a folder in the desktop's file manager (or opens a file with its program); false when
    // that failed.
    std::function<bool(const std::filesystem::path&)> open_folder;
    // "HH:MM" of the local time, for the last-sync indicator.
    std::function<std::string()> local_hour_minute;
    // The clock of the status bar's connection state (the steady clock when empty).
    std::function<ServerConnection::Clock::time_point()> steady_now;
    std::map<std::string, SectionFactory> sections;
    WindowHooks hooks;
    // The yes/no question before a logout or closing stops an auto-invoice run; true for yes.
    // Empty: a standard question box.
    std::function<bool(QWidget* parent, const std::string& title, const std::string& text)>
        ask_yes_no;
};

// The client's single top-level window: the login page or the main shell, the session, the UI
// queue and the workers' stop signal.
class MerchantClientApp final : public QWidget {
  public:
    MerchantClientApp(store::ClientStore& store, bool startup_update_checked, AppEnvironment env);
    ~MerchantClientApp() override;

    store::ClientStore& store() { return store_; }
    SettingsAccess& settings() { return settings_; }
    const store::SessionRecord& session() const { return session_; }
    const api::MerchantClientApi& api() const { return api_; }
    api::MerchantClientApi build_api() const;
    sync::UiQueue& ui_queue() { return *ui_queue_; }
    std::shared_ptr<sync::UiQueue> shared_ui_queue() const { return ui_queue_; }
    // Where the window's parts subscribe to the drained messages they handle (the sections get
    // it in their context).
    sync::UiMessageRouter& ui_messages() { return ui_messages_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    // Runs the job on a background thread of the environment (nothing happens without one).
    void run_in_background(std::function<void()> job) const;
    // The tasks section's run log for the rest of the window, from any thread (it may outlive
    // the window). Until a tasks section shows its run log, the lines go to the diagnostic log.
    std::shared_ptr<TaskLogRelay> task_log() const { return task_log_; }

    // The stop signal of the current login's workers; start_workers takes a fresh one.
    std::stop_token worker_stop_token() const { return worker_stop_.get_token(); }
    std::stop_token renew_worker_stop();
    void request_worker_stop();

    // The in-app update gate; its verification pause also carries the auto-invoice run's flag.
    UpdateGate& update_gate() { return update_gate_; }
    // The workers start now (the gate decided they may).
    void start_sync_workers();

    void show_login();
    void login();
    void open_register_dialog();
    void open_password_reset_page();
    void show_main();
    void show_section(const std::string& key);
    void refresh_subject_filter_controls();
    void on_manual_entry_task_created();
    void show_toast(const NewRequestNotice& notice);
    void logout();
    void handle_password_changed(const std::string& new_password);
    void logout_after_password_change();
    void handle_remote_password_changed(const std::string& message);
    // Handles every queued message, then does once what they asked for (section reloads, the
    // sync indicators, the status bar, the announcements, the new-request notice), and re-arms
    // the drain timer.
    void process_ui_queue();
    // Reloads the section from the store: once at the end of the current drain when called while
    // queue messages are handled, however many asked for it; at once otherwise.
    void request_section_refresh(const std::string& key);
    void mark_sync_activity();
    // The official e-mail part of the status bar, from the store.
    void refresh_official_email_status_bar();
    void render_sidebar_announcements();
    void refresh_support_contact_display();
    void show_support_contact_dialog();
    // "试开票" of the tasks section (shown first), for support and after an update; nothing while
    // no main shell is shown or the section is busy.
    void start_dry_run();
    // On the first start of a version that follows another one: asks whether to dry-run the
    // issuing road; every start remembers the version.
    void offer_dry_run_after_update();
    // The folder of the log files (created when missing), in the file manager; when that fails,
    // a warning over `parent` names the folder.
    void open_log_folder(QWidget* parent);
    void start_support_contact_sync();

    LoginPage* login_page() const;
    MainShell* main_shell() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    // While a run is active: asks whether to stop it and leave; on a yes the run is told to stop
    // after its current step. True when leaving may go on.
    bool may_leave_run();

  private:
    void clear_container();
    void reload_session();
    // Stops the workers and forgets the device credentials (and the saved password).
    void end_login(bool forget_saved_password);
    ServiceEndpoint account_endpoint(bool with_version) const;
    void handle_message(const sync::UiMessage& message);
    void refresh_section(const std::string& key);
    void finish_drain();

    // What the messages of one drain asked for, done once after the last of them.
    struct DrainEffects {
        std::vector<std::string> refreshes;  // section keys, each once, in the order asked
        bool sync_activity = false;
        bool official_email_status = false;
        bool announcements = false;
        // One notice per drain: the latest new request (notices of a burst would pile up).
        std::optional<NewRequestNotice> notice;
    };

    store::ClientStore& store_;
    StoreSettings<store::ClientStore> settings_;
    AppEnvironment env_;
    std::filesystem::path data_dir_;
    std::shared_ptr<sync::UiQueue> ui_queue_;
    sync::UiMessageRouter ui_messages_;
    std::shared_ptr<TaskLogRelay> task_log_ = std::make_shared<TaskLogRelay>();
    std::stop_source worker_stop_;
    UpdateGate update_gate_;
    store::SessionRecord session_;
    api::MerchantClientApi api_;
    std::string login_base_url_;
    QVBoxLayout* container_;
    QPointer<LoginPage> login_page_;
    QPointer<MainShell> main_shell_;
    QTimer drain_timer_;
    std::optional<DrainEffects> drain_;  // while a drain runs
    ServerConnection server_connection_;
};

}  // namespace kestrova::ui
