// The tasks section's dry run ("试开票"): its button, the worker and the report dialog.
#include <QPushButton>
#include <QTreeView>

#include <spdlog/spdlog.h>

#include "ui/client_style.h"
#include "ui/dry_run_report_dialog.h"
#include "ui/logic/dry_run_report.h"
#include "ui/logic/style_sheet.h"
#include "ui/message_presenter.h"
#include "ui/task_table_model.h"
#include "ui/tasks_tab.h"

namespace kestrova::ui {

QPushButton* TasksTab::build_dry_run_button(QWidget* bar) {
    // Registered as "dry_run" because update_buttons looks it up by that key and at() throws for a
    // missing one.
    auto* button = new QPushButton(QString::fromUtf8(DRY_RUN_BUTTON), bar);
    button->setObjectName(QStringLiteral("dry_run"));
    button->setToolTip(QString::fromUtf8(DRY_RUN_TOOLTIP));
    set_widget_style(button, styles::SECONDARY_BUTTON);
    buttons_["dry_run"] = button;
    connect(button, &QPushButton::clicked, this, [this] { start_dry_run(); });
    return button;
}

// Names a task only when exactly one row is selected. With none or several selected there is no
// choice, and the request then carries an empty task id.
std::optional<std::pair<std::string, std::string>> TasksTab::dry_run_choice() const {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.size() != 1) return std::nullopt;
    const model::InvoiceTask& task = table_model_->task(selected.front().row());
    return std::pair{task.task_id, task.buyer_name};
}

void TasksTab::start_dry_run() {
    if (browser_busy()) return;
    const auto choice = dry_run_choice();
    // Kept as a member because the report dialog uses it later, when the selection may have
    // changed.
    dry_run_label_ = dry_run_task_label(choice ? choice->second : std::string());
    dry_running_ = true;
    // A stop source stays stopped once it was asked to stop, so each dry run gets a new one.
    dry_run_stop_ = std::stop_source();
    update_buttons();
    buttons_.at("stop")->setEnabled(true);
    log("🧪 " + dry_run_label_);

    issuing::DryRunRequest request{
        browser_setup(), browser_, subject_filter_id(), choice ? choice->first : std::string(), {}};
    request.flow.pace = environment_.pace;
    request.flow.data_dir = context_.data_dir;
    // The request is complete before the worker starts, so the worker reads no widget or member of
    // the tab.
    environment_.run_in_background([questions = worker_questions(), events = worker_events(),
                                    post = dispatcher_.poster(), stop = dry_run_stop_.get_token(),
                                    request = std::move(request), tab = this] {
        try {
            issuing::run_dry_run_session(request, *questions, events, stop);
        } catch (const std::exception& error) {
            spdlog::error("dry run failed: {}", error.what());
            // An end without a report takes the refusal path of show_dry_run_end, so the merchant
            // sees the error as a warning.
            events(issuing::DryRunEnded{std::nullopt, std::string("试开票异常: ") + error.what()});
        }
        // Runs only while the tab exists.
        post([tab] { tab->finish_dry_run(); });
    });
}

// The result tells stop_auto_invoice whether the stop was meant for a dry run; on false it goes on
// to the invoice run.
bool TasksTab::stop_dry_run() {
    if (!dry_running_) return false;
    dry_run_stop_.request_stop();
    buttons_.at("stop")->setEnabled(false);
    return true;
}

// Either the report or the refusal text is shown. A new report replaces the one still open, and
// the dialog is not modal, so the tab stays usable beside it.
void TasksTab::show_dry_run_end(const issuing::DryRunEnded& ended) {
    if (!ended.report) {
        environment_.messages->warning(this, DRY_RUN_REFUSED_TITLE, ended.refusal);
        return;
    }
    if (dry_run_report_) dry_run_report_->close();
    auto* dialog = new DryRunReportDialog(*ended.report, dry_run_label_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dry_run_report_ = dialog;
    dialog->show();
}

DryRunReportDialog* TasksTab::dry_run_report() const { return dry_run_report_.data(); }

// Posted by the worker after success and failure alike. The flag is cleared first because
// update_buttons works from the busy state.
void TasksTab::finish_dry_run() {
    dry_running_ = false;
    update_buttons();
    buttons_.at("stop")->setEnabled(false);
}

}  // namespace kestrova::ui
