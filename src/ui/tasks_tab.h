#pragma once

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

#include "issuing/auto_invoice_run.h"
#include "issuing/dry_run_session.h"
#include "sync/ui_queue.h"
#include "taxsite/browser_manager.h"
#include "ui/client_section.h"
#include "ui/logic/list_search.h"
#include "ui/logic/run_progress.h"
#include "ui/logic/settings_access.h"
#include "ui/logic/task_log_relay.h"
#include "ui/tasks_section.h"
#include "ui/ui_dispatch.h"

class QButtonGroup;
class QCheckBox;
class QMenu;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace kestrova::ui {

class DryRunReportDialog;
class ListSearchBar;
class SubjectFilterBar;
class TaskTableModel;

// The tasks section's area: subject filter, browser choice, toolbar, official-mail line, the list
// of waiting tasks and the run log. Opening the browser, manual syncs and the run work on their
// own threads; this widget only shows what they report.
class TasksTab final : public QWidget {
  public:
    TasksTab(const SectionContext& context, const TasksEnvironment& environment,
             QWidget* parent = nullptr);
    ~TasksTab() override;

    // A line of the run log ("[HH:MM:SS] {message}"), from any thread; the log file gets it too.
    void log(const std::string& message);
    // The same run log for writers that may outlive the tab (their lines then reach the log file
    // only).
    std::weak_ptr<TaskLogWriter> run_log_writer() const;
    void refresh_task_list();
    void refresh_official_email_status();
    void refresh_subject_filter_controls();
    // The filter's subject id, empty for all.
    std::string subject_filter_id();
    // From the start of a run until its worker has finished.
    bool run_active() const { return run_active_; }
    // A queue message of TASKS_MESSAGE_KINDS: its run-log line and the official-mail line.
    void handle_message(const sync::UiMessage& message);

    // The toolbar and the browser choice.
    void open_browser();
    void start_auto_invoice();
    void stop_auto_invoice();
    void sync_tasks();
    void choose_browser(const std::string& choice);
    // Held tasks looked up on the tax site, like a run: the given ones, or all held tasks of the
    // filter when none is given ("核实开票结果").
    void check_held_tasks(const std::vector<std::string>& task_ids = {});
    // "确认未开具，重新排队": after the merchant's yes, the held task is pending again.
    void requeue_held_task(const std::string& task_id);
    // The candidates of a look-up, for the merchant to pick; a pick is settled like a look-up.
    void offer_candidate_pick(const issuing::HeldTaskCandidates& offer);
    // The setting to look held tasks up before each run.
    bool check_held_before_run() const;
    QCheckBox* held_check_setting() const { return held_check_setting_; }
    // The held-task actions of the listed task (empty for one not held).
    QMenu* held_task_menu(const std::string& task_id);
    // The task editor of the listed task with that id (nothing for an unknown one).
    void open_task_editor(const std::string& task_id);

    // "试开票": the road of the one selected task, else of the sample task, up to the final check,
    // in the browser a run would use; its report opens in a dialog. Never while a run works.
    void start_dry_run();
    bool dry_run_active() const { return dry_running_; }
    // The last dry run's report while its dialog is open.
    DryRunReportDialog* dry_run_report() const;

    QPushButton* button(const std::string& key) const;
    QRadioButton* browser_radio(const std::string& choice) const;
    const std::string& browser_choice() const { return browser_choice_; }
    const std::shared_ptr<taxsite::BrowserManager>& browser() const { return browser_; }
    QLabel* browser_status() const { return browser_status_; }
    QLabel* official_email_label() const { return official_email_; }
    QTreeView* task_table() const { return table_; }
    TaskTableModel* task_table_model() const { return table_model_; }
    ListSearchBar* task_search() const { return search_; }
    QLabel* task_totals() const { return totals_; }
    // The run's progress while it works, its summary once it ended, and the button that shows
    // the tasks it left failed or held.
    QLabel* run_line() const { return run_line_; }
    QPushButton* attention_button() const { return attention_; }
    // The tasks the list shows now, with its search and state filter, in its order.
    std::vector<model::InvoiceTask> shown_tasks() const;
    QPlainTextEdit* run_log() const { return run_log_; }
    SubjectFilterBar* subject_filter() const { return filter_; }

    class Ports;

  private:
    QWidget* build_browser_bar();
    QWidget* build_toolbar();
    QWidget* build_task_frame();
    QWidget* build_log_frame();
    void append_log_line(const std::string& line);
    // The list read again; true while a task of it is pending or running.
    bool reload_task_list();
    // The loaded tasks through the search and the state filter into the table, the focus kept on
    // the focused task (or on focused_id) while it is shown.
    void show_filtered_tasks();
    void show_tasks(const std::string& focused_id);
    std::string focused_task_id() const;
    void show_task_totals();
    QWidget* build_run_line();
    void begin_run_progress();
    RunTally current_run_tally() const;
    void show_run_progress();
    void show_run_summary();
    issuing::BrowserSetup browser_setup();
    void show_run_event(const issuing::RunEvent& event);
    void show_run_end(const issuing::RunOutcome& outcome);
    void show_browser_opened(const issuing::BrowserOpened& opened);
    void browser_open_ended(bool keep_browser);
    void finish_run();
    void poll_waiting_tasks();
    void watch_browser();
    void browser_went_away(const std::shared_ptr<taxsite::BrowserManager>& manager);
    void update_buttons();
    // A worker (the run, a dry run, opening the browser) owns the browser.
    bool browser_busy() const { return run_active_ || opening_browser_ || dry_running_; }
    QPushButton* build_dry_run_button(QWidget* bar);
    // The one selected task's id and buyer, or nothing.
    std::optional<std::pair<std::string, std::string>> dry_run_choice() const;
    void show_dry_run_end(const issuing::DryRunEnded& ended);
    void finish_dry_run();
    // True when a dry run was working and is now told to stop.
    bool stop_dry_run();
    // What a worker of the tab answers the browser's questions with and reports through.
    std::shared_ptr<issuing::BrowserQuestions> worker_questions() const;
    issuing::RunEvents worker_events() const;
    // A run or a look-up on a worker: one at a time, with the stop button, its events shown.
    using RunWork = std::function<void(issuing::BrowserQuestions&, const issuing::RunEvents&,
                                       issuing::RunnerSlot&)>;
    std::optional<issuing::RunRequest> run_request(const char* refusal_title);
    void start_run_work(RunWork work);
    QWidget* build_held_check_bar();
    void update_held_check_buttons(bool idle);
    void add_held_task_menu();

    SectionContext context_;
    TasksEnvironment environment_;
    StoreSettings<store::ClientStore> settings_;
    // What the tab's workers hand back arrives through it, and is dropped once the tab is gone.
    UiDispatcher dispatcher_;
    std::shared_ptr<Ports> ports_;
    std::shared_ptr<issuing::RunnerSlot> runner_slot_ = std::make_shared<issuing::RunnerSlot>();
    std::shared_ptr<taxsite::BrowserManager> browser_;
    // Where the browsers are looked for (the choice's default and labels).
    std::shared_ptr<taxsite::BrowserHost> browser_host_;
    std::string browser_choice_;
    bool run_active_ = false;
    bool opening_browser_ = false;
    QTimer poll_timer_;
    // While a tab is bound and no worker uses the manager: whether the browser is still there.
    QTimer browser_watch_;
    bool watching_browser_ = false;
    bool dry_running_ = false;
    std::stop_source dry_run_stop_;
    std::string dry_run_label_;
    QPointer<DryRunReportDialog> dry_run_report_;

    SubjectFilterBar* filter_ = nullptr;
    QButtonGroup* browser_group_ = nullptr;
    std::map<std::string, QRadioButton*> browser_radios_;
    std::map<std::string, QPushButton*> buttons_;
    QLabel* browser_status_ = nullptr;
    QLabel* official_email_ = nullptr;
    QTreeView* table_ = nullptr;
    TaskTableModel* table_model_ = nullptr;
    ListSearchBar* search_ = nullptr;
    QLabel* totals_ = nullptr;
    QPlainTextEdit* run_log_ = nullptr;
    // The waiting tasks last read and their search keys (the model shows them by position).
    std::vector<model::InvoiceTask> tasks_;
    std::vector<ListRowKey> task_keys_;
    QLabel* run_line_ = nullptr;
    QPushButton* attention_ = nullptr;
    QCheckBox* held_check_setting_ = nullptr;
    // A candidate picked while the look-up still worked: settled once it ended.
    std::function<void()> pending_pick_;
    // The tasks the run may issue as they were when it began, its progress, and the window's
    // own title to come back to.
    std::vector<model::InvoiceTask> run_tasks_;
    std::optional<RunProgress> progress_;
    QString own_title_;
};

}  // namespace kestrova::ui
