#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "issuing/auto_invoice_runner.h"
#include "sync/ui_queue.h"
#include "taxsite/browser_manager.h"
#include "taxsite/pace.h"
#include "ui/background_calls.h"
#include "ui/client_section.h"

class QWidget;

namespace kestrova::ui {

struct AppEnvironment;
class MessagePresenter;
class SettingsPrompts;
class TasksTab;

// What the tasks section takes beyond the shell's context.
struct TasksEnvironment {
    MessagePresenter* messages = nullptr;
    // The yes/no question before a held task is released.
    SettingsPrompts* prompts = nullptr;
    // The section's workers (opening the browser, manual syncs, the run).
    RunInBackground run_in_background;
    // The old-browser dialog: true for "强制尝试". Empty: OldBrowserDialog.
    std::function<bool(QWidget* parent, const std::string& message)> ask_old_browser;
    // The pick among a held task's candidates: the number, or nothing. Empty: CandidatePickDialog.
    std::function<std::optional<std::string>(QWidget* parent,
                                             const issuing::HeldTaskCandidates& offer)>
        pick_candidate;
    // The browser's debugging port and the computer it looks at. Empty dependencies: the system.
    int chrome_port = taxsite::DEFAULT_CHROME_PORT;
    std::function<taxsite::BrowserManager::Dependencies()> browser_dependencies;
    // The tax site's pace: 1 (human) for merchants, lowered by KESTROVA_TAXSITE_PACE.
    taxsite::PaceSettings pace;
    // "HH:MM:SS" of the local time for the run log; empty: the system's.
    std::function<std::string()> local_time;
};

// The production environment: the system's browser and SMTP at human pace.
TasksEnvironment production_tasks_environment(MessagePresenter& messages,
                                              RunInBackground run_in_background);

// The "开票任务" section of the shell.
class TasksSection final : public ClientSection {
  public:
    TasksSection(const SectionContext& context, TasksEnvironment environment);

    QWidget* build(QWidget* parent) override;
    void show() override;
    void refresh() override;
    void subject_filter_changed() override;
    // An auto-invoice run is active.
    bool runs_work() const override;
    void stop_work() override;
    void start_dry_run() override;
    // A line of the run log, from any thread (the history section writes there too).
    void log(const std::string& message);

    TasksTab* tab() const { return tab_; }

  private:
    SectionContext context_;
    TasksEnvironment environment_;
    TasksTab* tab_ = nullptr;
    // The messages of TASKS_MESSAGE_KINDS: their run-log line and the official-mail line (the
    // window reloads the list).
    sync::UiSubscription messages_;
    // The tab read its list when it was built, and nothing was handled since: a show in the same
    // pass of the event loop (the shell builds a section, then shows it) has nothing to reload.
    bool just_built_ = false;
};

// Registers the section under "tasks".
void install_tasks_section(AppEnvironment& env, TasksEnvironment tasks);

}  // namespace kestrova::ui
