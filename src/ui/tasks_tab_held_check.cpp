// The tasks section's look-up of held tasks on the tax site: "核实开票结果" for all held tasks or
// one, the merchant's release "确认未开具，重新排队", the pick among candidates, and the setting to
// look them up before each run.
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include <spdlog/spdlog.h>

#include "issuing/held_task_check.h"
#include "ui/candidate_pick_dialog.h"
#include "ui/client_style.h"
#include "ui/logic/style_sheet.h"
#include "ui/logic/task_editor.h"
#include "ui/message_presenter.h"
#include "ui/settings_prompts.h"
#include "ui/task_table_model.h"
#include "ui/tasks_tab.h"

namespace kestrova::ui {

namespace {

// "1" when held tasks are looked up before each run.
constexpr const char* CHECK_HELD_BEFORE_RUN_KEY = "auto_invoice.check_held_before_run";
constexpr const char* CHECK_HELD_BEFORE_RUN_LABEL = "每次自动开票前先核实待核实任务";

}  // namespace

// Puts the look-up button and the checkbox in one bar. The button is also filed in buttons_ under
// "check_held_tasks", the key update_held_check_buttons looks up.
QWidget* TasksTab::build_held_check_bar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* check = new QPushButton(QString::fromUtf8(issuing::HELD_TASK_CHECK_LABEL), bar);
    check->setObjectName(QStringLiteral("check_held_tasks"));
    set_widget_style(check, styles::SECONDARY_BUTTON);
    buttons_["check_held_tasks"] = check;
    held_check_setting_ = new QCheckBox(QString::fromUtf8(CHECK_HELD_BEFORE_RUN_LABEL), bar);
    held_check_setting_->setObjectName(QStringLiteral("check_held_before_run"));
    // A setting that was never stored reads as "0", so the box starts unchecked. The state is
    // restored before toggled is connected below; otherwise restoring a stored "1" would write the
    // setting back at once.
    held_check_setting_->setChecked(settings_.get_setting(CHECK_HELD_BEFORE_RUN_KEY, "0") == "1");
    layout->addWidget(check);
    layout->addWidget(held_check_setting_);
    layout->addStretch(1);
    // The call passes no ids, which leaves the scope's id list empty: all held tasks of the
    // filter.
    connect(check, &QPushButton::clicked, this, [this] { check_held_tasks(); });
    connect(held_check_setting_, &QCheckBox::toggled, this,
            [this](bool on) { settings_.set_setting(CHECK_HELD_BEFORE_RUN_KEY, on ? "1" : "0"); });
    return bar;
}

void TasksTab::update_held_check_buttons(bool idle) {
    // at() throws for a missing key, so the bar has to be built before the first call.
    buttons_.at("check_held_tasks")->setEnabled(idle);
}

bool TasksTab::check_held_before_run() const { return held_check_setting_->isChecked(); }

void TasksTab::check_held_tasks(const std::vector<std::string>& task_ids) {
    std::optional<issuing::RunRequest> request = run_request("无法核实开票结果");
    if (!request) return;
    // The work runs on a worker after this method has returned, so the closure owns the request
    // and a copy of the ids. The second scope field stays empty because no candidate has been
    // picked.
    start_run_work([request = std::move(*request), scope = issuing::HeldCheckScope{task_ids, {}}](
                       issuing::BrowserQuestions& questions, const issuing::RunEvents& events,
                       issuing::RunnerSlot& slot) {
        issuing::run_held_task_check(request, scope, questions, events, slot);
    });
}

void TasksTab::offer_candidate_pick(const issuing::HeldTaskCandidates& offer) {
    refresh_task_list();
    // A picker supplied by the environment takes the place of the built-in dialog.
    const auto& ask = environment_.pick_candidate;
    const std::optional<std::string> picked =
        ask ? ask(this, offer) : CandidatePickDialog::ask(this, offer);
    if (!picked) return;
    // The look-up that offered them may still be working: then the pick follows its end.
    const std::string task_id = offer.task_id;
    // Everything is captured by value because the closure may be kept in pending_pick_ after offer
    // is gone. The request is built when settle runs, not when the pick is made, so it reflects
    // the state at that later moment.
    const auto settle = [this, task_id, number = *picked] {
        std::optional<issuing::RunRequest> request = run_request("无法核实开票结果");
        if (!request) return;
        // The scope names just this task and carries the picked number, so the same look-up
        // settles it with that candidate.
        start_run_work(
            [request = std::move(*request), scope = issuing::HeldCheckScope{{task_id}, number}](
                issuing::BrowserQuestions& questions, const issuing::RunEvents& events,
                issuing::RunnerSlot& slot) {
                issuing::run_held_task_check(request, scope, questions, events, slot);
            });
    };
    if (!run_active()) {
        settle();
        return;
    }
    pending_pick_ = settle;
}

void TasksTab::requeue_held_task(const std::string& task_id) {
    std::optional<model::InvoiceTask> task;
    try {
        // Read from the store rather than from tasks_, since the listed copy may be older than the
        // stored state.
        task = context_.store.get_task(task_id);
    } catch (const std::exception& error) {
        spdlog::error("task {} not read: {}", task_id, error.what());
        return;
    }
    // If a run has settled the task since the menu was built, it is no longer held and the
    // merchant is not asked.
    if (run_active_ || !task || !task->held()) return;
    if (!environment_.prompts->ask_yes_no(this, HELD_RELEASE_TITLE, HELD_RELEASE_QUESTION)) return;
    try {
        // The text returned by the release becomes the run-log line. If the release throws, the
        // error is shown and both the result sync and the list refresh are skipped.
        log(release_held_task(context_.store, *task));
    } catch (const std::exception& error) {
        environment_.messages->error(this, "重新排队失败", error.what());
        return;
    }
    if (context_.trigger_task_result_sync) context_.trigger_task_result_sync();
    refresh_task_list();
}

// Returns null for an id that is not loaded or a task that is not held, so callers must check
// before showing the menu.
QMenu* TasksTab::held_task_menu(const std::string& task_id) {
    const auto shown = std::find_if(tasks_.begin(), tasks_.end(), [&task_id](const auto& task) {
        return task.task_id == task_id;
    });
    if (shown == tasks_.end() || !shown->held()) return nullptr;
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu must outlive the caller; it deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* check = menu->addAction(QString::fromUtf8(issuing::HELD_TASK_CHECK_LABEL));
    check->setObjectName(QStringLiteral("check_held_task"));
    QAction* requeue = menu->addAction(QString::fromUtf8(issuing::HELD_TASK_REQUEUE_LABEL));
    requeue->setObjectName(QStringLiteral("requeue_held_task"));
    // Taken once, when the menu is built: a run that starts while it is open does not grey out the
    // actions. requeue_held_task therefore tests run_active_ itself.
    const bool idle = !browser_busy();
    check->setEnabled(idle);
    requeue->setEnabled(idle);
    connect(check, &QAction::triggered, this, [this, task_id] { check_held_tasks({task_id}); });
    connect(requeue, &QAction::triggered, this, [this, task_id] { requeue_held_task(task_id); });
    return menu;
}

void TasksTab::add_held_task_menu() {
    // Without this policy the view does not emit customContextMenuRequested.
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table_->indexAt(at);
        // A click below the last row hits no task.
        if (!index.isValid()) return;
        if (QMenu* menu = held_task_menu(table_model_->task(index.row()).task_id)) {
            // For a scroll area the signal's position is in viewport coordinates; mapping it from
            // the table itself would shift the menu by the header's height.
            menu->popup(table_->viewport()->mapToGlobal(at));
        }
    });
}

}  // namespace kestrova::ui
