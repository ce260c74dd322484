#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/update_decision.h"
#include "sync/ui_queue.h"

// The main window's update duties as decisions without widgets: the gate that holds the sync
// workers until the update check has finished, and what to ask the user about a decision.
namespace kestrova::ui {

inline constexpr int FULL_VERIFY_START_DELAY_MS = 45000;
// The main window closes this long after an update took over or was refused.
inline constexpr int UPDATE_CLOSE_DELAY_MS = 100;

// Read by the background verification's thread: it waits while either is set.
struct VerificationPause {
    std::atomic<bool> force_update_active{false};
    // Set by the tasks section for as long as its auto-invoice runner exists.
    std::atomic<bool> auto_invoice_active{false};

    bool paused() const { return force_update_active || auto_invoice_active; }
};

// The update check's state of one main window. Read and written on the UI thread only, except
// for the pause flags.
class UpdateGate {
  public:
    // With startup_update_checked, start-up did the check: it counts as started and complete.
    explicit UpdateGate(bool startup_update_checked);

    bool check_started() const { return check_started_; }
    bool check_complete() const { return check_complete_; }
    bool force_update_active() const { return pause_->force_update_active; }
    bool workers_pending() const { return workers_pending_; }
    const std::shared_ptr<VerificationPause>& verification_pause() const { return pause_; }

    // The workers were asked for: true when they may start now; otherwise they are pending
    // (never while an update is forced).
    bool request_workers();
    // True when the check is to begin now (once per window).
    bool begin_check();

    struct Completion {
        bool start_workers = false;
        bool schedule_verification = false;
    };
    // The check is over: the pending workers start and the verification is scheduled, unless an
    // update is being forced.
    Completion finish_check();
    // A required update or repair is in progress or was refused: until the window closes no
    // worker starts and no verification runs.
    void force_update();

  private:
    bool check_started_;
    bool check_complete_;
    bool workers_pending_ = false;
    std::shared_ptr<VerificationPause> pause_ = std::make_shared<VerificationPause>();
};

enum class UpdatePromptKind {
    none,        // nothing to ask: the check is complete
    repair,      // altered installation with a decision: "必须修复客户端"
    cannot_use,  // altered installation without any decision: "客户端暂时不能使用", then close
    required,  // "必须更新客户端"; no closes the window
    optional,  // "发现新版本"; no lets the client go on
};

struct UpdatePrompt {
    UpdatePromptKind kind = UpdatePromptKind::none;
    std::string title;
    std::string text;
    core::UpdateDecision decision;  // the one to prepare on yes (a repair for an altered install)
};

inline constexpr const char* CANNOT_USE_TITLE = "客户端暂时不能使用";

// What the window asks for a decision (or none), given whether the installation is marked
// altered for the running version.
UpdatePrompt update_prompt(const std::optional<core::UpdateDecision>& decision,
                           bool installation_abnormal);

// A decision as the UI queue carries it, and back.
sync::UiRecord decision_record(const core::UpdateDecision& decision);
core::UpdateDecision decision_from_record(const sync::UiRecord& record);

// The address the download page opens: the installer, else the release notes; empty when the
// decision has neither.
std::string update_page_url(const core::UpdateDecision& decision);

}  // namespace kestrova::ui
