#include "ui/merchant_client_app.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "api/api_error.h"
#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/version.h"
#include "issuing/auto_invoice_run.h"
#include "sync/official_email.h"
#include "ui/account_dialogs.h"
#include "ui/client_style.h"
#include "ui/logic/client_session.h"
#include "ui/logic/palette.h"
#include "ui/logic/service_session.h"
#include "ui/logic/shell_choices.h"
#include "ui/logic/style_sheet.h"
#include "ui/login_page.h"
#include "ui/main_shell.h"
#include "ui/manual_entry_tab.h"
#include "ui/message_presenter.h"
#include "ui/pdf_cleanup_start.h"
#include "ui/support_contact_dialog.h"
#include "ui/support_contact_sync.h"
#include "ui/tasks_section.h"
#include "ui/tasks_tab.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

namespace {

std::string payload_record_value(const sync::UiPayload& payload, const char* key) {
    if (const auto* record = std::get_if<sync::UiRecord>(&payload)) {
        const auto found = record->find(key);
        return found == record->end() ? std::string() : found->second;
    }
    return sync::payload_text(payload);
}

}  // namespace

MerchantClientApp::MerchantClientApp(store::ClientStore& store, bool startup_update_checked,
                                     AppEnvironment env)
    : QWidget(nullptr),
      store_(store),
      settings_(store),
      env_(std::move(env)),
      data_dir_(store.db_path().parent_path()),
      ui_queue_(std::make_shared<sync::UiQueue>()),
      update_gate_(startup_update_checked),
      container_(new QVBoxLayout(this)) {
    setWindowTitle(to_qstring(std::string(core::APP_NAME)));
    setObjectName(QString::fromUtf8(ROOT_WINDOW_NAME));
    setAttribute(Qt::WA_StyledBackground, true);
    apply_app_window_icon(this, env_.brand_dir);
    bind_window_geometry_persistence(this, settings_, "main", "1180x760", 1000, 680);
    if (auto* application = qobject_cast<QApplication*>(QApplication::instance())) {
        configure_client_style(*application);
    }

    if (env_.hooks.record_update_launch_state) {
        env_.hooks.record_update_launch_state(*this);
    }
    reload_session();
    container_->setContentsMargins(0, 0, 0, 0);
    if (env_.hooks.window_created) {
        env_.hooks.window_created(*this);
    }

    start_support_contact_sync();
    if (session_.logged_in()) {
        show_main();
        if (env_.hooks.start_pdf_cleanup) {
            env_.hooks.start_pdf_cleanup(*this);
        }
        if (env_.hooks.start_workers_after_update_check) {
            env_.hooks.start_workers_after_update_check(*this);
        }
    } else {
        show_login();
    }

    drain_timer_.setSingleShot(true);
    connect(&drain_timer_, &QTimer::timeout, this, [this] { process_ui_queue(); });
    drain_timer_.start(FIRST_QUEUE_DRAIN_MS);
    QTimer::singleShot(UPDATE_CHECK_DELAY_MS, this, [this] {
        if (env_.hooks.startup_update_check) {
            env_.hooks.startup_update_check(*this);
        }
    });
    QTimer::singleShot(UPDATER_RUNTIME_MAINTENANCE_DELAY_MS, this, [this] {
        if (env_.hooks.updater_runtime_maintenance) {
            env_.hooks.updater_runtime_maintenance(*this);
        }
    });
}

MerchantClientApp::~MerchantClientApp() {
    request_worker_stop();
    // Hidden here, while the settings member still exists, the window writes its last geometry
    // now rather than from the base class destructor.
    hide();
}

LoginPage* MerchantClientApp::login_page() const { return login_page_; }

MainShell* MerchantClientApp::main_shell() const { return main_shell_; }

api::MerchantClientApi MerchantClientApp::build_api() const {
    api::MerchantClientApi client;
    client.base_url = session_.base_url.empty() ? env_.default_base_url : session_.base_url;
    client.device_id = session_.device_id;
    client.device_token = session_.device_token;
    client.client_version = std::string(core::VERSION);
    return client;
}

std::stop_token MerchantClientApp::renew_worker_stop() {
    worker_stop_ = std::stop_source();
    return worker_stop_.get_token();
}

void MerchantClientApp::request_worker_stop() {
    worker_stop_.request_stop();
    if (env_.hooks.stop_sync_workers) env_.hooks.stop_sync_workers(*this);
}

void MerchantClientApp::start_sync_workers() {
    if (env_.hooks.start_sync_workers) env_.hooks.start_sync_workers(*this);
}

void MerchantClientApp::run_in_background(std::function<void()> job) const {
    if (env_.run_in_background) env_.run_in_background(std::move(job));
}

void MerchantClientApp::reload_session() {
    session_ = store_.load_session();
    session_.base_url =
        migrate_legacy_base_url(settings_, session_.base_url, env_.default_base_url);
    session_ = session_for_configured_service(store_, settings_, std::move(session_),
                                              env_.default_base_url);
    api_ = build_api();
}

ServiceEndpoint MerchantClientApp::account_endpoint(bool with_version) const {
    std::string root = normalize_client_base_url(login_base_url_, env_.default_base_url);
    if (root.empty()) {
        root = env_.default_base_url;
    }
    return {root, with_version ? std::string(core::VERSION) : std::string(), {}, {}};
}

void MerchantClientApp::clear_container() {
    // Pages are removed later: the button whose click leads here belongs to the page.
    while (QLayoutItem* item = container_->takeAt(0)) {
        if (QWidget* page = item->widget()) {
            page->hide();
            page->deleteLater();
        }
        delete item;
    }
    login_page_ = nullptr;
    main_shell_ = nullptr;
}

void MerchantClientApp::show_login() {
    clear_container();
    login_base_url_ = session_.base_url.empty() ? env_.default_base_url : session_.base_url;
    LoginPageValues values{session_.username, session_.password,
                           settings_.get_setting("remember_password") != "0",
                           support_contact_line(store_.get_support_contact())};
    auto* page = new LoginPage(values,
                               {[this] { login(); }, [this] { open_register_dialog(); },
                                [this] { open_password_reset_page(); }},
                               this);
    container_->addWidget(page);
    login_page_ = page;
}

void MerchantClientApp::login() {
    if (!login_page_) {
        return;
    }
    LoginInput input;
    try {
        input = validate_login_input(login_page_->username(), login_page_->password());
    } catch (const ValidationError& error) {
        env_.messages->warning(this, "缺少信息", error.what());
        return;
    }
    const ServiceEndpoint endpoint = account_endpoint(true);
    const bool remember = login_page_->remember();
    try {
        LoginReply reply;
        {
            const WaitCursor wait;
            reply = env_.account_service->login(
                endpoint, {input.username, input.password, login_device_name(env_.host_name),
                           store_.get_or_create_device_uid(), std::string(core::VERSION)});
        }
        store_.save_session(endpoint.base_url, input.username, input.password, reply.device_id,
                            reply.device_token, reply.account_username, remember);
    } catch (const api::MerchantClientApiError& error) {
        // The service's text, with the typed password blanked in case a service quotes it.
        spdlog::warn("login as {} refused: {}", input.username,
                     input.password.size() < 4
                         ? std::string(error.what())
                         : core::replace_all(error.what(), input.password, "******"));
        env_.messages->error(this, "登录失败", error.what());
        return;
    } catch (const std::exception& error) {
        // A local database failure: the login did not happen; nothing may escape the UI thread.
        spdlog::error("login not saved: {}", error.what());
        env_.messages->error(this, "登录失败", error.what());
        return;
    }
    reload_session();
    spdlog::info("logged in as {} at {} (device {})", input.username, endpoint.base_url,
                 session_.device_id);
    show_main();
    if (env_.hooks.start_workers_after_update_check) {
        env_.hooks.start_workers_after_update_check(*this);
    }
}

void MerchantClientApp::open_register_dialog() {
    RegisterDialog dialog(
        {*env_.account_service, *env_.messages, settings_, account_endpoint(false)}, this);
    dialog.exec();
}

void MerchantClientApp::open_password_reset_page() {
    PasswordResetDialog dialog(
        {*env_.account_service, *env_.messages, settings_, account_endpoint(false)},
        login_page_ ? login_page_->username() : std::string(), this);
    dialog.exec();
}

void MerchantClientApp::show_main() {
    clear_container();
    if (auto* application = qobject_cast<QApplication*>(QApplication::instance())) {
        configure_client_style(*application);
    }
    ShellSetup setup{env_.brand_dir,
                     current_account_text(session_.account_name, session_.username),
                     env_.sections,
                     [this] { logout(); },
                     [this] { show_support_contact_dialog(); },
                     env_.open_url};
    const SectionContext context{
        .store = store_,
        .build_api = [this] { return build_api(); },
        .data_dir = data_dir_,
        .on_manual_task_created = [this] { on_manual_entry_task_created(); },
        .on_subjects_changed = [this] { refresh_subject_filter_controls(); },
        .on_password_changed =
            [this](const std::string& new_password) { handle_password_changed(new_password); },
        .trigger_task_result_sync =
            [this] {
                if (env_.hooks.trigger_task_result_sync) {
                    env_.hooks.trigger_task_result_sync(*this);
                }
            },
        .wake_delivery_sender =
            [this] {
                if (env_.hooks.wake_delivery_sender) env_.hooks.wake_delivery_sender(*this);
            },
        .messages = env_.messages,
        .prompts = env_.prompts,
        .run_in_background = env_.run_in_background,
        .open_path = env_.open_folder,
        .write_task_log = [relay = task_log_](const std::string& line) { relay->write(line); },
        .task_log = task_log_,
        .ui_queue = ui_queue_,
        .ui_messages = &ui_messages_,
        .request_refresh = [this](const std::string& key) { request_section_refresh(key); },
        .verification_pause = update_gate_.verification_pause()};
    auto* shell = new MainShell(std::move(setup), context, this);
    container_->addWidget(shell);
    main_shell_ = shell;
    render_sidebar_announcements();
    refresh_official_email_status_bar();
    bool requests_waiting = false;
    try {
        requests_waiting = !store_.list_requests().empty();
    } catch (const std::exception& error) {
        spdlog::error("waiting requests not read: {}", error.what());
    }
    shell->show_section(first_section_key(requests_waiting));
    // Once the window stands: the question is asked over it.
    QTimer::singleShot(0, this, [this] { offer_dry_run_after_update(); });
}

void MerchantClientApp::show_section(const std::string& key) {
    if (main_shell_) {
        main_shell_->show_section(key);
    }
}

void MerchantClientApp::refresh_subject_filter_controls() {
    if (!main_shell_) {
        return;
    }
    for (const char* key : {"manual", "review", "tasks", "history"}) {
        if (ClientSection* section = main_shell_->section(key)) {
            section->subject_filter_changed();
        }
    }
}

void MerchantClientApp::on_manual_entry_task_created() {
    request_section_refresh("tasks");
    mark_sync_activity();
}

void MerchantClientApp::show_toast(const NewRequestNotice& notice) {
    if (drain_) {
        drain_->notice = notice;
        return;
    }
    auto* toast = new NewRequestToast(notice, [this] {
        showNormal();
        raise();
        activateWindow();
        show_section("review");
        if (env_.hooks.sync_and_refresh_async) {
            env_.hooks.sync_and_refresh_async(*this);
        }
    });
    toast->show();
}

void MerchantClientApp::end_login(bool forget_saved_password) {
    request_worker_stop();
    try {
        store_.clear_session(forget_saved_password);
        reload_session();
    } catch (const std::exception& error) {
        // The login page is shown all the same; the next start reads what the store kept.
        spdlog::error("session not cleared: {}", error.what());
        session_ = store::SessionRecord{session_.base_url, session_.username, {}, {}, {}, {}, {}};
        api_ = build_api();
    }
}

bool MerchantClientApp::may_leave_run() {
    ClientSection* tasks = main_shell_ ? main_shell_->section("tasks") : nullptr;
    if (tasks == nullptr || !tasks->runs_work()) return true;
    const bool stop =
        env_.ask_yes_no
            ? env_.ask_yes_no(this, STOP_RUN_TITLE, STOP_RUN_QUESTION)
            : QMessageBox::question(this, QString::fromUtf8(STOP_RUN_TITLE),
                                    QString::fromUtf8(STOP_RUN_QUESTION)) == QMessageBox::Yes;
    if (stop) tasks->stop_work();
    return stop;
}

void MerchantClientApp::logout() {
    if (!may_leave_run()) return;
    end_login(false);
    show_login();
}

void MerchantClientApp::handle_password_changed(const std::string& /*new_password*/) {
    // The new password is not kept: the user logs in with it.
    logout_after_password_change();
}

void MerchantClientApp::logout_after_password_change() {
    end_login(true);
    show_login();
}

void MerchantClientApp::handle_remote_password_changed(const std::string& message) {
    end_login(true);
    env_.messages->warning(this, "需要重新登录",
                           message.empty() ? "账号密码已修改，请重新登录。" : message);
    show_login();
}

void MerchantClientApp::closeEvent(QCloseEvent* event) {
    if (!may_leave_run()) {
        event->ignore();
        return;
    }
    request_worker_stop();
    QWidget::closeEvent(event);
}

void MerchantClientApp::mark_sync_activity() {
    if (drain_) {
        drain_->sync_activity = true;
        return;
    }
    if (main_shell_) {
        main_shell_->mark_sync_activity(env_.local_hour_minute ? env_.local_hour_minute()
                                                               : std::string("--:--"));
        refresh_official_email_status_bar();
    }
}

void MerchantClientApp::refresh_official_email_status_bar() {
    if (drain_) {
        drain_->official_email_status = true;
        return;
    }
    if (main_shell_) {
        main_shell_->set_official_email_status(sync::official_email_status_text(store_));
    }
}

void MerchantClientApp::render_sidebar_announcements() {
    if (drain_) {
        drain_->announcements = true;
        return;
    }
    if (!main_shell_) {
        return;
    }
    std::vector<AnnouncementLink> links;
    for (const auto& announcement : store_.list_sidebar_announcements()) {
        links.push_back({announcement.title, announcement.url});
    }
    main_shell_->render_announcements(links);
}

void MerchantClientApp::refresh_support_contact_display() {
    if (login_page_) {
        login_page_->set_support_line(support_contact_line(store_.get_support_contact()));
    }
}

void MerchantClientApp::show_support_contact_dialog() {
    SupportContactDialog dialog(
        store_.get_support_contact(), load_support_contact_qr_pixmap(data_dir_),
        [this](QWidget* parent) { open_log_folder(parent); }, this,
        main_shell_ ? std::function<void()>([this] { start_dry_run(); }) : nullptr);
    dialog.exec();
}

void MerchantClientApp::open_log_folder(QWidget* parent) {
    const std::filesystem::path folder = core::logs_dir(data_dir_);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && env_.open_folder && env_.open_folder(folder)) {
        return;
    }
    const std::string shown = core::path_to_utf8(folder);
    spdlog::warn("log folder {} not opened{}", shown, error ? ": " + error.message() : "");
    env_.messages->warning(parent, "无法打开日志文件夹", "日志文件夹：" + shown);
}

void MerchantClientApp::start_support_contact_sync() {
    if (!env_.run_in_background) {
        return;
    }
    // The job keeps its own copies: it may outlive the window.
    ServiceEndpoint endpoint{session_.base_url.empty() ? env_.default_base_url : session_.base_url,
                             std::string(core::VERSION), session_.device_id, session_.device_token};
    env_.run_in_background([service = env_.account_service, db_path = store_.db_path(),
                            endpoint = std::move(endpoint), data_dir = data_dir_,
                            queue = ui_queue_] {
        try {
            store::ClientStore store(db_path);
            sync_support_contact(*service, store, endpoint, data_dir, *queue);
        } catch (const std::exception& failure) {
            spdlog::error("support contact sync failed: {}", failure.what());
        }
    });
}

void MerchantClientApp::refresh_section(const std::string& key) {
    if (main_shell_) {
        if (ClientSection* section = main_shell_->section(key)) {
            section->refresh();
        }
    }
}

void MerchantClientApp::request_section_refresh(const std::string& key) {
    if (!drain_) {
        refresh_section(key);
        return;
    }
    auto& refreshes = drain_->refreshes;
    if (std::find(refreshes.begin(), refreshes.end(), key) == refreshes.end()) {
        refreshes.push_back(key);
    }
}

void MerchantClientApp::process_ui_queue() {
    drain_.emplace();
    const auto now = env_.steady_now ? env_.steady_now() : ServerConnection::Clock::now();
    for (const auto& message : ui_queue_->take_all()) {
        server_connection_.observe(message, now);
        // One message's failure (a widget gone with a logout) never stops the drain.
        try {
            handle_message(message);
        } catch (const std::exception& failure) {
            spdlog::error("UI message {} not handled: {}", sync::kind_name(message.kind),
                          failure.what());
        }
    }
    finish_drain();
    if (main_shell_) main_shell_->show_server_state(server_connection_.state(now));
    drain_timer_.start(QUEUE_DRAIN_PERIOD_MS);
}

void MerchantClientApp::finish_drain() {
    const DrainEffects effects = std::move(*drain_);
    drain_.reset();
    const auto contained = [](const char* what, const std::function<void()>& effect) {
        try {
            effect();
        } catch (const std::exception& failure) {
            spdlog::error("{} after the queue drain failed: {}", what, failure.what());
        }
    };
    for (const std::string& key : effects.refreshes) {
        contained("section reload", [&] { refresh_section(key); });
    }
    if (effects.announcements) contained("announcements", [&] { render_sidebar_announcements(); });
    if (effects.sync_activity) {
        contained("sync indicators", [&] { mark_sync_activity(); });
    } else if (effects.official_email_status) {
        contained("official e-mail status", [&] { refresh_official_email_status_bar(); });
    }
    if (effects.notice) contained("new-request notice", [&] { show_toast(*effects.notice); });
}

void MerchantClientApp::handle_message(const sync::UiMessage& message) {
    using Kind = sync::UiMessageKind;
    switch (message.kind) {
        case Kind::refreshed_full:
            request_section_refresh("review");
            mark_sync_activity();
            break;
        case Kind::refreshed:
            request_section_refresh("review");
            if (const auto* requests = std::get_if<std::vector<sync::UiRecord>>(&message.payload);
                requests != nullptr && !requests->empty()) {
                show_toast(new_request_notice_from_record(requests->front()));
            }
            break;
        case Kind::toast:
            if (const auto* request = std::get_if<sync::UiRecord>(&message.payload)) {
                show_toast(new_request_notice_from_record(*request));
            }
            break;
        case Kind::synced:
        case Kind::request_saved:
        case Kind::request_save_mismatch:
        case Kind::request_save_failed:
        case Kind::request_approve_failed:
        case Kind::requests_deleted:
        case Kind::requests_delete_failed:
            request_section_refresh("review");
            break;
        case Kind::request_approved:
            request_section_refresh("review");
            request_section_refresh("tasks");
            break;
        case Kind::task_new:
            request_section_refresh("tasks");
            request_section_refresh("history");
            break;
        case Kind::task_synced:
        case Kind::waiting_tasks_pulled:
        case Kind::task_events_synced:
            request_section_refresh("tasks");
            request_section_refresh("history");
            mark_sync_activity();
            break;
        case Kind::sidebar_announcements_synced:
            render_sidebar_announcements();
            break;
        case Kind::support_contact_synced:
            refresh_support_contact_display();
            break;
        case Kind::password_changed:
            handle_remote_password_changed(payload_record_value(message.payload, "message"));
            break;
        case Kind::official_email_status:
        case Kind::official_email_uploaded:
            refresh_official_email_status_bar();
            break;
        case Kind::delivery_changed:
            request_section_refresh("history");
            refresh_official_email_status_bar();
            break;
        case Kind::update_decision_checked:
        case Kind::update_check_finished:
        case Kind::error:
            break;
    }
    ui_messages_.dispatch(message);
}

}  // namespace kestrova::ui
