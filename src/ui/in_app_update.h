#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>

#include <nlohmann/json.hpp>

#include "core/update_decision.h"
#include "sync/ui_message_router.h"
#include "ui/update_dialogs.h"
#include "update/install_verification.h"
#include "update/update_fetch.h"
#include "update/wizard_launch.h"

namespace kestrova::ui {

class MerchantClientApp;
struct AppEnvironment;

// What the main window's update duties take from outside.
struct InAppUpdateSetup {
    bool packaged_build = false;
    std::filesystem::path install_dir;
    UpdateDialogs* dialogs = nullptr;
    // The service's latest-version answer for a base URL; throws on any failure.
    std::function<nlohmann::json(const std::string& base_url)> fetch_latest_version;
    // Prepares the update and starts the wizard; throws with the user's message.
    std::function<void(const update::UpdateWizardRequest&)> start_update_wizard;
    update::FetchJson fetch_manifest;
    // The verification's rate and pacing; its pause is the window's.
    update::VerificationOptions verification;
    int full_verify_delay_ms = 0;
    // Runs a job on a background thread of the program's, joined before the program ends.
    std::function<void(std::function<void()>)> run_in_background;
    std::function<void(const std::string&)> open_url;
};

// The production setup: the packaged build's facts, message boxes, the service over HTTPS, the
// update library and the program's background threads.
InAppUpdateSetup production_in_app_update_setup(
    std::function<void(std::function<void()>)> run_in_background);

// Fills the window's update hooks (launch state, the worker gate, the own check, the runtime
// maintenance, and the update part of the queue's messages) with the duties below.
void install_in_app_update(AppEnvironment& env, std::shared_ptr<const InAppUpdateSetup> setup);

// The update duties of one main window: its own update check, the forced-update flow and its
// dialogs, the sync workers' gate, the updater runtime maintenance and the background
// verification. A child of the window; background threads reach it only through the UI thread.
class InAppUpdate final : public QObject {
  public:
    // The window's duties, created on first use.
    static InAppUpdate& of(MerchantClientApp& app, std::shared_ptr<const InAppUpdateSetup> setup);

    void record_update_launch_state();
    void start_workers_after_update_check();
    void start_update_check_after_startup();
    void finish_startup_update_check();
    void handle_update_decision(const std::optional<core::UpdateDecision>& decision);
    // True when the preparation runs in the background, false when a download page opened.
    bool start_update_flow(const core::UpdateDecision& decision);
    void open_update_url(const core::UpdateDecision& decision);
    void start_updater_runtime_maintenance();

    UpdateProgressDialog* progress_dialog() const { return progress_; }

  private:
    InAppUpdate(MerchantClientApp& app, std::shared_ptr<const InAppUpdateSetup> setup);

    bool installation_abnormal() const;
    bool verified_installation() const;
    void schedule_full_verify_if_needed();
    void start_full_verify_thread();
    void close_window_soon();
    void preparation_finished(const core::UpdateDecision& decision,
                              const std::optional<std::string>& failure);

    MerchantClientApp& app_;
    std::shared_ptr<const InAppUpdateSetup> setup_;
    QPointer<UpdateProgressDialog> progress_;
    sync::UiSubscription messages_;
};

}  // namespace kestrova::ui
