#include "ui/in_app_update.h"

#include <QApplication>
#include <QCursor>
#include <QTimer>

#include <spdlog/spdlog.h>

#include "api/merchant_client_api.h"
#include "core/data_dir_layout.h"
#include "core/version.h"
#include "kestrova/build_config.h"
#include "platform/desktop.h"
#include "store/client_store.h"
#include "ui/logic/full_verification.h"
#include "ui/logic/update_gate.h"
#include "ui/merchant_client_app.h"
#include "update/metadata_fetch.h"
#include "update/update_questions.h"
#include "update/updater_runtime.h"
#include "update/verification_state.h"

namespace kestrova::ui {
namespace {

constexpr int VERSION_CHECK_TIMEOUT_SECONDS = 5;
const std::string VERSION_TEXT(core::VERSION);

// Hands a job to the UI thread; it runs there unless the duties (and their window) are gone.
void post_to_ui(QPointer<InAppUpdate> target, std::function<void(InAppUpdate&)> job) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application,
            [target, job = std::move(job)] {
                if (target) job(*target);
            },
            Qt::QueuedConnection);
    }
}

update::Installation installation_of(const InAppUpdateSetup& setup) {
    return {setup.packaged_build, setup.install_dir};
}

}  // namespace

InAppUpdateSetup production_in_app_update_setup(
    std::function<void(std::function<void()>)> run_in_background) {
    static MessageBoxUpdateDialogs dialogs;
    InAppUpdateSetup setup;
    setup.packaged_build = build::PACKAGED_BUILD;
    setup.install_dir = platform::install_directory();
    setup.dialogs = &dialogs;
    setup.fetch_latest_version = [](const std::string& base_url) {
        api::MerchantClientApi client{base_url, "", "", "", VERSION_CHECK_TIMEOUT_SECONDS};
        return client.latest_version();
    };
    setup.start_update_wizard = [](const update::UpdateWizardRequest& request) {
        update::start_update_wizard(request);
    };
    setup.fetch_manifest = update::checked_fetch_json_with(update::METADATA_TIMEOUT);
    setup.full_verify_delay_ms = FULL_VERIFY_START_DELAY_MS;
    setup.run_in_background = std::move(run_in_background);
    setup.open_url = [](const std::string& url) { platform::open_url(url); };
    return setup;
}

void install_in_app_update(AppEnvironment& env, std::shared_ptr<const InAppUpdateSetup> setup) {
    WindowHooks& hooks = env.hooks;
    hooks.record_update_launch_state = [setup](MerchantClientApp& app) {
        InAppUpdate::of(app, setup).record_update_launch_state();
    };
    hooks.start_workers_after_update_check = [setup](MerchantClientApp& app) {
        InAppUpdate::of(app, setup).start_workers_after_update_check();
    };
    hooks.startup_update_check = [setup](MerchantClientApp& app) {
        InAppUpdate::of(app, setup).start_update_check_after_startup();
    };
    hooks.updater_runtime_maintenance = [setup](MerchantClientApp& app) {
        InAppUpdate::of(app, setup).start_updater_runtime_maintenance();
    };
}

InAppUpdate& InAppUpdate::of(MerchantClientApp& app,
                             std::shared_ptr<const InAppUpdateSetup> setup) {
    // By its type (the class has no meta-object of its own for findChild to go by).
    for (QObject* child : app.children()) {
        if (auto* existing = dynamic_cast<InAppUpdate*>(child)) return *existing;
    }
    return *new InAppUpdate(app, std::move(setup));
}

InAppUpdate::InAppUpdate(MerchantClientApp& app, std::shared_ptr<const InAppUpdateSetup> setup)
    : QObject(&app),
      app_(app),
      setup_(std::move(setup)),
      // Posted only by this object's own check, which runs after it exists.
      messages_(app.ui_messages().subscribe(
          {sync::UiMessageKind::update_decision_checked,
           sync::UiMessageKind::update_check_finished},
          [this](const sync::UiMessage& message) {
              if (message.kind == sync::UiMessageKind::update_check_finished) {
                  finish_startup_update_check();
                  return;
              }
              const auto* record = std::get_if<sync::UiRecord>(&message.payload);
              handle_update_decision(
                  record != nullptr ? std::optional(decision_from_record(*record)) : std::nullopt);
          })) {}

bool InAppUpdate::installation_abnormal() const {
    return update::installation_marked_abnormal(app_.settings(), installation_of(*setup_),
                                                VERSION_TEXT);
}

bool InAppUpdate::verified_installation() const {
    return update::is_verified_installation(installation_of(*setup_));
}

void InAppUpdate::record_update_launch_state() {
    update::record_launch_state(app_.settings(), installation_of(*setup_), VERSION_TEXT);
    // Start-up passed the update gate: this version is verified in the same run.
    if (app_.update_gate().check_complete()) schedule_full_verify_if_needed();
}

void InAppUpdate::start_workers_after_update_check() {
    if (app_.update_gate().request_workers()) app_.start_sync_workers();
}

void InAppUpdate::start_update_check_after_startup() {
    if (!app_.update_gate().begin_check()) return;
    if (setup_->packaged_build && update::is_local_test_release_install(setup_->install_dir)) {
        finish_startup_update_check();
        return;
    }
    const bool abnormal = installation_abnormal();
    setup_->run_in_background([setup = setup_, base_url = app_.build_api().base_url,
                               db_path = app_.store().db_path(), queue = app_.shared_ui_queue(),
                               abnormal] {
        try {
            store::ClientStore store(db_path);
            try {
                const core::UpdateDecision decision = core::build_startup_update_decision(
                    core::VERSION, setup->fetch_latest_version(base_url));
                update::remember_update_addresses(store, decision);
                queue->post(sync::UiMessageKind::update_decision_checked,
                            decision_record(decision));
                return;
            } catch (const std::exception& error) {
                spdlog::warn("version check failed: {}", error.what());
            }
            if (abnormal) {
                queue->post(sync::UiMessageKind::update_decision_checked,
                            decision_record(update::forced_repair_from_saved_addresses(store)));
                return;
            }
        } catch (const std::exception& error) {
            spdlog::error("update check failed: {}", error.what());
        }
        queue->post(sync::UiMessageKind::update_check_finished);
    });
}

void InAppUpdate::finish_startup_update_check() {
    const UpdateGate::Completion completion = app_.update_gate().finish_check();
    if (completion.start_workers) app_.start_sync_workers();
    if (completion.schedule_verification) schedule_full_verify_if_needed();
}

void InAppUpdate::handle_update_decision(const std::optional<core::UpdateDecision>& decision) {
    const UpdatePrompt prompt = update_prompt(decision, installation_abnormal());
    if (prompt.kind == UpdatePromptKind::none) {
        finish_startup_update_check();
        return;
    }
    // Only an optional update leaves the client usable while it is asked about.
    if (prompt.kind != UpdatePromptKind::optional) app_.update_gate().force_update();
    if (prompt.kind != UpdatePromptKind::cannot_use &&
        setup_->dialogs->ask(&app_, prompt.title, prompt.text) &&
        start_update_flow(prompt.decision)) {
        return;  // the preparation reports back
    }
    if (prompt.kind == UpdatePromptKind::optional) {
        finish_startup_update_check();
        return;
    }
    if (prompt.kind != UpdatePromptKind::required) {
        const UpdatePrompt cannot_use = update_prompt(std::nullopt, true);
        setup_->dialogs->error(&app_, cannot_use.title, cannot_use.text);
    }
    close_window_soon();
}

bool InAppUpdate::start_update_flow(const core::UpdateDecision& decision) {
    if (decision.manifest_url.empty() || !setup_->packaged_build) {
        open_update_url(decision);
        return false;
    }
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    progress_ = new UpdateProgressDialog(&app_, "准备更新", "正在检查更新信息...");
    update::UpdateWizardRequest request;
    request.install_dir = setup_->install_dir;
    request.staging_root = app_.data_dir() / core::UPDATES_DIR_NAME;
    request.manifest_url = decision.manifest_url;
    request.routes_url = decision.routes_url;
    request.full_manifest_url = decision.full_manifest_url;
    request.force_full_repair = decision.force_full_repair;
    request.download_url = decision.download_url;
    request.current_version = VERSION_TEXT;
    request.target_version = decision.latest_version;
    const QPointer<InAppUpdate> self(this);
    request.progress = [self](const std::string& message) {
        post_to_ui(self, [message](InAppUpdate& duties) {
            if (duties.progress_) duties.progress_->set_message(message);
        });
    };
    setup_->run_in_background([self, setup = setup_, request, decision] {
        std::optional<std::string> failure;
        try {
            setup->start_update_wizard(request);
        } catch (const std::exception& error) {
            spdlog::error("update wizard could not be started: {}", error.what());
            failure = error.what();
        }
        post_to_ui(self, [decision, failure](InAppUpdate& duties) {
            duties.preparation_finished(decision, failure);
        });
    });
    return true;
}

void InAppUpdate::preparation_finished(const core::UpdateDecision& decision,
                                       const std::optional<std::string>& failure) {
    if (!failure) {
        if (progress_) progress_->set_message("正在启动更新程序...");
        QApplication::restoreOverrideCursor();
        close_window_soon();
        return;
    }
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
    }
    QApplication::restoreOverrideCursor();
    setup_->dialogs->warning(&app_, "启动更新程序失败",
                             *failure + "\n\n将打开完整安装包下载地址。");
    open_update_url(decision);
    if (decision.required) {
        close_window_soon();
    } else {
        finish_startup_update_check();
    }
}

void InAppUpdate::open_update_url(const core::UpdateDecision& decision) {
    const std::string url = update_page_url(decision);
    if (url.empty()) {
        setup_->dialogs->warning(&app_, "缺少下载地址",
                                 "服务器尚未配置客户端下载地址，请联系管理员。");
        return;
    }
    setup_->open_url(url);
}

void InAppUpdate::start_updater_runtime_maintenance() {
    if (!setup_->packaged_build) return;
    setup_->run_in_background(
        [install = setup_->install_dir, staging = app_.data_dir() / core::UPDATES_DIR_NAME] {
            update::maintain_updater_runtime(install, staging, VERSION_TEXT);
        });
}

void InAppUpdate::schedule_full_verify_if_needed() {
    if (!verified_installation() || !full_verification_due(app_.settings())) return;
    QTimer::singleShot(setup_->full_verify_delay_ms, this, [this] { start_full_verify_thread(); });
}

void InAppUpdate::start_full_verify_thread() {
    if (app_.update_gate().force_update_active() || installation_abnormal()) return;
    update::VerificationOptions options = setup_->verification;
    options.pause = [pause = app_.update_gate().verification_pause()] { return pause->paused(); };
    setup_->run_in_background([setup = setup_, db_path = app_.store().db_path(), options] {
        try {
            store::ClientStore store(db_path);
            StoreSettings<store::ClientStore> settings(store);
            run_full_verification(settings, setup->install_dir, setup->fetch_manifest, options);
        } catch (const std::exception& error) {
            spdlog::error("installation verification could not run: {}", error.what());
        }
    });
}

void InAppUpdate::close_window_soon() {
    QTimer::singleShot(UPDATE_CLOSE_DELAY_MS, &app_, [window = &app_] { window->close(); });
}

}  // namespace kestrova::ui
