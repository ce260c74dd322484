#include "ui/tasks_tab.h"

#include <type_traits>
#include <utility>
#include <variant>

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTime>
#include <QTreeView>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "api/api_error.h"
#include "sync/official_email.h"
#include "ui/client_style.h"
#include "ui/column_filler.h"
#include "ui/list_export.h"
#include "ui/list_search_bar.h"
#include "ui/logic/list_search.h"
#include "ui/logic/list_totals.h"
#include "ui/logic/run_log_filter.h"
#include "ui/logic/run_progress.h"
#include "ui/logic/style_sheet.h"
#include "ui/logic/subject_filter.h"
#include "ui/logic/task_messages.h"
#include "ui/logic/task_state.h"
#include "ui/logic/task_sync.h"
#include "ui/logic/tasks_view.h"
#include "ui/logic/update_gate.h"
#include "ui/message_presenter.h"
#include "ui/old_browser_dialog.h"
#include "ui/settings_widgets.h"
#include "ui/subject_filter_bar.h"
#include "ui/task_editor_dialog.h"
#include "ui/task_table_model.h"
#include "ui/ui_thread_call.h"

namespace kestrova::ui {

namespace {

constexpr const char* OPENING_BROWSER_LABEL = "正在打开浏览器...";
constexpr int BROWSER_WATCH_MS = 2000;

constexpr const char* BROWSER_OPTIONS[] = {taxsite::BROWSER_EDGE, taxsite::BROWSER_CHROME};

std::string system_local_time() {
    return to_utf8(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

}  // namespace

// How the tab's workers reach it. A posted call only runs while the tab exists (the poster is its
// dispatcher's), so the tab pointer is valid inside every posted call. It may outlive the tab: a
// run's worker keeps it until the run is over.
class TasksTab::Ports final : public issuing::BrowserQuestions,
                              public TaskLogWriter,
                              public std::enable_shared_from_this<TasksTab::Ports> {
  public:
    Ports(TasksTab* tab, UiPoster post, std::function<std::string()> local_time)
        : post_(std::move(post)), tab_(tab), local_time_(std::move(local_time)) {}

    void post(std::function<void(TasksTab&)> work) const {
        post_([tab = tab_, work = std::move(work)] { work(*tab); });
    }

    // The whole line goes to the log file; the run log shows the merchant's part of it.
    void log(const std::string& line) override {
        spdlog::info("run log: {}", line);
        const std::optional<std::string> merchant_line = merchant_run_log_line(line);
        if (!merchant_line) return;
        post([shown = run_log_line(local_time_(), *merchant_line)](TasksTab& tab) {
            tab.append_log_line(shown);
        });
    }
    // An event of a run or of an opening of the browser, shown on the UI thread.
    void event(const issuing::RunEvent& event) {
        if (const auto* line = std::get_if<issuing::RunLogLine>(&event)) {
            log(line->text);
            return;
        }
        post([event](TasksTab& tab) { tab.show_run_event(event); });
    }
    issuing::RunEvents events() {
        return [self = shared_from_this()](const issuing::RunEvent& event) { self->event(event); };
    }
    void warn(const std::string& title, const std::string& text) {
        post([title, text](TasksTab& tab) {
            tab.environment_.messages->warning(&tab, title, text);
        });
    }
    void refresh_list() {
        post([](TasksTab& tab) { tab.refresh_task_list(); });
    }
    void browser_unsupported(const std::string& message) override {
        call_on_ui_thread<bool>(post_, [tab = tab_, message] {
            tab->environment_.messages->warning(tab, "浏览器不支持", message);
            return true;
        });
    }
    bool try_old_browser(const std::string& message) override {
        return call_on_ui_thread<bool>(post_,
                                       [tab = tab_, message] {
                                           const auto& ask = tab->environment_.ask_old_browser;
                                           return ask ? ask(tab, message)
                                                      : OldBrowserDialog::ask(tab, message);
                                       })
            .value_or(false);
    }

  private:
    UiPoster post_;
    TasksTab* tab_;
    std::function<std::string()> local_time_;
};

TasksTab::TasksTab(const SectionContext& context, const TasksEnvironment& environment,
                   QWidget* parent)
    : QWidget(parent),
      context_(context),
      environment_(environment),
      settings_(context.store),
      ports_(std::make_shared<Ports>(
          this, dispatcher_.poster(),
          environment.local_time ? environment.local_time : system_local_time)),
      browser_host_(environment.browser_dependencies ? environment.browser_dependencies().host
                                                     : taxsite::make_system_browser_host()) {
    // A choice once made (or the browser a fallback switched to) is kept; before that, the
    // browser this computer has.
    const std::string saved = context.store.get_setting(TAX_BROWSER_CHOICE_KEY, "");
    browser_choice_ = saved.empty() ? issuing::default_browser_choice(*browser_host_)
                                    : taxsite::normalize_browser_choice(saved);
    setObjectName(QStringLiteral("tasks_tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("开票任务"), this);
    set_widget_style(title, styles::TITLE_LABEL);
    layout->addWidget(title);
    filter_ = new SubjectFilterBar(
        settings_, TASKS_SUBJECT_FILTER_KEY,
        [this](const std::string&) {
            refresh_task_list();
            sync_tasks();
        },
        this);
    layout->addWidget(filter_);
    layout->addWidget(build_browser_bar());
    layout->addWidget(build_toolbar());
    layout->addWidget(build_held_check_bar());
    auto* note = new QLabel(QString::fromUtf8(AUTO_SYNC_NOTE), this);
    set_widget_style(note, styles::MUTED_LABEL);
    layout->addWidget(note);
    official_email_ = new QLabel(this);
    official_email_->setObjectName(QStringLiteral("tasks_official_email"));
    set_widget_style(official_email_, styles::MUTED_LABEL);
    layout->addWidget(official_email_);
    layout->addWidget(build_run_line());
    layout->addWidget(build_task_frame());
    layout->addWidget(build_log_frame(), 1);

    poll_timer_.setSingleShot(true);
    connect(&poll_timer_, &QTimer::timeout, this, [this] { poll_waiting_tasks(); });
    browser_watch_.setInterval(BROWSER_WATCH_MS);
    connect(&browser_watch_, &QTimer::timeout, this, [this] { watch_browser(); });
    filter_->rebuild(cached_subject_choices(context_.store));
    refresh_task_list();
}

TasksTab::~TasksTab() {
    // The login this run belongs to is ending (logout): its runner stops after the current step,
    // so nothing is issued, or reported, under the next login.
    runner_slot_->stop();
    dry_run_stop_.request_stop();
}

QWidget* TasksTab::build_browser_bar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("浏览器："), bar));
    browser_group_ = new QButtonGroup(bar);
    for (const char* choice : BROWSER_OPTIONS) {
        const bool installed = taxsite::find_browser_executable(*browser_host_, choice).has_value();
        auto* radio =
            new QRadioButton(to_qstring(issuing::browser_choice_label(choice, installed)), bar);
        radio->setObjectName(to_qstring(std::string("browser_") + choice));
        radio->setChecked(browser_choice_ == choice);
        browser_group_->addButton(radio);
        connect(radio, &QRadioButton::toggled, this, [this, choice = std::string(choice)](bool on) {
            if (on) choose_browser(choice);
        });
        layout->addWidget(radio);
        browser_radios_[choice] = radio;
    }
    layout->addStretch(1);
    return bar;
}

QWidget* TasksTab::build_toolbar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::map<std::string, const char*> looks = {
        {"open_browser", styles::SECONDARY_BUTTON},
        {"start_auto_invoice", styles::PRIMARY_BUTTON},
        {"stop", styles::DANGER_BUTTON},
        {"sync_tasks", styles::SMALL_BUTTON}};
    for (const ToolbarButton& item : task_toolbar_order()) {
        auto* button = new QPushButton(QString::fromUtf8(item.label), bar);
        button->setObjectName(QString::fromUtf8(item.key));
        set_widget_style(button, looks.at(item.key));
        buttons_[item.key] = button;
    }
    browser_status_ = new QLabel(QString::fromUtf8(BROWSER_NOT_OPEN_STATUS), bar);
    browser_status_->setObjectName(QStringLiteral("browser_status"));
    set_widget_style(browser_status_, styles::MUTED_LABEL);
    layout->addWidget(buttons_.at("open_browser"));
    layout->addWidget(buttons_.at("start_auto_invoice"));
    layout->addWidget(buttons_.at("stop"));
    layout->addWidget(build_dry_run_button(bar));
    layout->addStretch(1);
    layout->addWidget(browser_status_);
    layout->addWidget(buttons_.at("sync_tasks"));
    buttons_.at("stop")->setEnabled(false);
    connect(buttons_.at("open_browser"), &QPushButton::clicked, this, [this] { open_browser(); });
    connect(buttons_.at("start_auto_invoice"), &QPushButton::clicked, this,
            [this] { start_auto_invoice(); });
    connect(buttons_.at("stop"), &QPushButton::clicked, this, [this] { stop_auto_invoice(); });
    connect(buttons_.at("sync_tasks"), &QPushButton::clicked, this, [this] { sync_tasks(); });
    return bar;
}

QWidget* TasksTab::build_run_line() {
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    run_line_ = new QLabel(line);
    run_line_->setObjectName(QStringLiteral("run_progress"));
    layout->addWidget(run_line_);
    attention_ = new QPushButton(QString::fromUtf8(RUN_SUMMARY_FILTER_BUTTON), line);
    attention_->setObjectName(QStringLiteral("run_attention"));
    set_widget_style(attention_, styles::SMALL_BUTTON);
    attention_->hide();
    layout->addWidget(attention_);
    layout->addStretch(1);
    connect(attention_, &QPushButton::clicked, this, [this] {
        search_->keyword()->clear();
        search_->choose_states({TaskState::failed, TaskState::held});
    });
    return line;
}

void TasksTab::begin_run_progress() {
    try {
        run_tasks_ = context_.store.list_pending_tasks(subject_filter_id());
    } catch (const std::exception& error) {
        spdlog::error("tasks of the run not read: {}", error.what());
        run_tasks_.clear();
    }
    progress_.emplace(RunProgress::Clock::now());
    own_title_ = window()->windowTitle();
    attention_->hide();
    run_line_->clear();
}

RunTally TasksTab::current_run_tally() const {
    std::vector<std::optional<model::InvoiceTask>> now;
    now.reserve(run_tasks_.size());
    try {
        for (const model::InvoiceTask& task : run_tasks_) {
            now.push_back(context_.store.get_task(task.task_id));
        }
    } catch (const std::exception& error) {
        spdlog::error("tasks of the run not read: {}", error.what());
    }
    return run_tally(run_tasks_, now);
}

void TasksTab::show_run_progress() {
    if (!progress_ || run_tasks_.empty()) return;
    const RunTally tally = current_run_tally();
    const std::size_t index = std::min(tally.done() + 1, tally.total);
    progress_->task_started(index, tally.total, RunProgress::Clock::now());
    const std::string text = progress_->text();
    run_line_->setText(to_qstring(text));
    window()->setWindowTitle(
        to_qstring(run_window_title(to_utf8(own_title_), text, window()->isMinimized())));
}

void TasksTab::show_run_summary() {
    if (!progress_) return;
    const RunTally tally = current_run_tally();
    progress_.reset();
    window()->setWindowTitle(own_title_);
    run_line_->setText(to_qstring(run_summary_text(tally.issued, tally.failed, tally.held)));
    attention_->setVisible(run_summary_needs_attention(tally.failed, tally.held));
}

QWidget* TasksTab::build_task_frame() {
    auto* frame = new QGroupBox(QStringLiteral("等待自动开票任务"), this);
    auto* layout = new QVBoxLayout(frame);
    search_ = new ListSearchBar(
        tasks_state_choices(), [this] { show_filtered_tasks(); }, frame);
    layout->addWidget(search_);
    table_ = new QTreeView(frame);
    table_model_ = new TaskTableModel(table_);
    table_->setModel(table_model_);
    configure_table_view(table_,
                         std::vector<TableColumn>(std::begin(TASK_COLUMNS), std::end(TASK_COLUMNS)),
                         settings_, TASKS_TABLE_KEY);
    table_->setObjectName(QStringLiteral("task_table"));
    // Several rows may be selected; the totals line sums them.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    set_visible_table_rows(table_, task_tab_layout_metrics().task_table_rows);
    fill_table_width(table_->header(), {TASK_BUYER_COLUMN, TASK_PRODUCTS_COLUMN});
    connect(table_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) open_task_editor(table_model_->task(index.row()).task_id);
    });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { show_task_totals(); });
    add_held_task_menu();
    layout->addWidget(table_);
    auto* bottom = new QHBoxLayout();
    totals_ = make_totals_label(frame, "task_totals");
    bottom->addWidget(totals_, 1);
    QPushButton* export_button = make_export_button(frame, "tasks_export");
    bottom->addWidget(export_button);
    layout->addLayout(bottom);
    connect(export_button, &QPushButton::clicked, this, [this] {
        export_task_list(this, shown_tasks(), "开票任务", *environment_.prompts,
                         *environment_.messages);
    });
    return frame;
}

QWidget* TasksTab::build_log_frame() {
    auto* frame = new QGroupBox(QStringLiteral("运行日志"), this);
    auto* layout = new QVBoxLayout(frame);
    run_log_ = new QPlainTextEdit(frame);
    run_log_->setObjectName(QStringLiteral("run_log"));
    run_log_->setReadOnly(true);
    run_log_->setFrameShape(QFrame::NoFrame);
    run_log_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Each line is a block: the screen keeps the last ones, the log file all of them.
    run_log_->setMaximumBlockCount(TASKS_LOG_MAX_LINES);
    // Room for the lines inside the document's margin and the style's border and padding.
    run_log_->ensurePolished();
    const int lines = task_log_height_lines(task_tab_layout_metrics());
    run_log_->setMinimumHeight(run_log_->fontMetrics().lineSpacing() * lines +
                               2 * static_cast<int>(run_log_->document()->documentMargin()) +
                               2 * run_log_->frameWidth());
    layout->addWidget(run_log_);
    return frame;
}

void TasksTab::log(const std::string& message) { ports_->log(message); }

std::weak_ptr<TaskLogWriter> TasksTab::run_log_writer() const { return ports_; }

void TasksTab::append_log_line(const std::string& line) {
    run_log_->appendPlainText(to_qstring(line));
    run_log_->verticalScrollBar()->setValue(run_log_->verticalScrollBar()->maximum());
}

std::string TasksTab::subject_filter_id() {
    return subject_filter_query_id(settings_, TASKS_SUBJECT_FILTER_KEY,
                                   cached_subject_choices(context_.store));
}

void TasksTab::refresh_task_list() { reload_task_list(); }

bool TasksTab::reload_task_list() {
    bool waiting = false;
    // Before the list changes under the model, which still shows the positions of the last one.
    const std::string focused_id = focused_task_id();
    try {
        tasks_ = context_.store.list_waiting_tasks(subject_filter_id());
        task_keys_.clear();
        task_keys_.reserve(tasks_.size());
        for (const model::InvoiceTask& task : tasks_) task_keys_.push_back(task_row_key(task));
        waiting = tasks_still_waiting(tasks_);
    } catch (const std::exception& error) {
        spdlog::error("task list not read: {}", error.what());
    }
    show_tasks(focused_id);
    if (run_active_) show_run_progress();
    refresh_official_email_status();
    return waiting;
}

std::string TasksTab::focused_task_id() const {
    const QModelIndex focused = table_->currentIndex();
    return focused.isValid() ? table_model_->task(focused.row()).task_id : std::string();
}

void TasksTab::show_filtered_tasks() { show_tasks(focused_task_id()); }

void TasksTab::show_tasks(const std::string& focused_id) {
    {
        // One totals line for the whole refill, not one per row the refill deselects.
        const QSignalBlocker quiet(table_->selectionModel());
        table_model_->set_rows(&tasks_, filter_rows(task_keys_, search_->filter()));
        const int row = focused_id.empty() ? -1 : table_model_->row_of(focused_id);
        if (row >= 0) {
            table_->selectionModel()->setCurrentIndex(table_model_->index(row, 0),
                                                      QItemSelectionModel::NoUpdate);
        }
    }
    show_task_totals();
}

void TasksTab::show_task_totals() {
    const std::vector<std::size_t>& shown = table_model_->shown();
    std::vector<bool> selected(tasks_.size(), false);
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        selected[shown[static_cast<std::size_t>(index.row())]] = true;
    }
    totals_->setText(to_qstring(list_totals_text(list_totals(
        task_keys_, shown, [&selected](std::size_t index) { return selected[index]; }))));
}

std::vector<model::InvoiceTask> TasksTab::shown_tasks() const {
    std::vector<model::InvoiceTask> shown;
    shown.reserve(table_model_->shown().size());
    for (const std::size_t index : table_model_->shown()) shown.push_back(tasks_[index]);
    return shown;
}

void TasksTab::refresh_official_email_status() {
    try {
        official_email_->setText(
            to_qstring(sync::official_email_status_text(context_.store, OFFICIAL_EMAIL_LINE_UNIT)));
    } catch (const std::exception& error) {
        spdlog::error("official e-mail line not read: {}", error.what());
    }
}

void TasksTab::refresh_subject_filter_controls() {
    filter_->rebuild(cached_subject_choices(context_.store));
    refresh_task_list();
}

void TasksTab::handle_message(const sync::UiMessage& message) {
    const std::optional<TaskMessageHandling> handling = tasks_message_handling(message);
    if (!handling) return;
    if (handling->refresh_official_line) refresh_official_email_status();
    if (!handling->log_line.empty()) log(handling->log_line);
}

QPushButton* TasksTab::button(const std::string& key) const {
    const auto found = buttons_.find(key);
    return found == buttons_.end() ? nullptr : found->second;
}

QRadioButton* TasksTab::browser_radio(const std::string& choice) const {
    const auto found = browser_radios_.find(choice);
    return found == browser_radios_.end() ? nullptr : found->second;
}

void TasksTab::choose_browser(const std::string& choice) {
    const std::string normalized = taxsite::normalize_browser_choice(choice);
    browser_choice_ = normalized;
    settings_.set_setting(TAX_BROWSER_CHOICE_KEY, normalized);
    // The next open builds a manager for the new choice; a run keeps the one it has.
    browser_.reset();
}

issuing::BrowserSetup TasksTab::browser_setup() {
    return {context_.store,  context_.build_api(),     context_.data_dir,
            browser_choice_, environment_.chrome_port, environment_.browser_dependencies};
}

void TasksTab::update_buttons() {
    const bool idle = !browser_busy();
    buttons_.at("open_browser")->setEnabled(idle);
    buttons_.at("start_auto_invoice")->setEnabled(idle);
    buttons_.at("dry_run")->setEnabled(idle);
    update_held_check_buttons(idle);
}

void TasksTab::open_browser() {
    if (browser_busy()) return;
    opening_browser_ = true;
    update_buttons();
    buttons_.at("open_browser")->setText(QString::fromUtf8(OPENING_BROWSER_LABEL));
    environment_.run_in_background(
        [ports = ports_, setup = browser_setup(), subject_id = subject_filter_id()] {
            using Outcome = issuing::TaxBrowserOpening::Outcome;
            const issuing::TaxBrowserOpening opening =
                issuing::open_section_browser(setup, nullptr, subject_id, *ports, ports->events());
            switch (opening.outcome) {
                case Outcome::no_address:
                    ports->post([](TasksTab& tab) {
                        tab.environment_.messages->warning(&tab, issuing::TAX_ADDRESS_MISSING_TITLE,
                                                           issuing::TAX_ADDRESS_MISSING_TEXT);
                        tab.browser_open_ended(true);
                    });
                    break;
                case Outcome::declined:
                    ports->post([](TasksTab& tab) {
                        tab.browser_status_->setText(QString::fromUtf8(BROWSER_NOT_OPEN_STATUS));
                        tab.browser_open_ended(true);
                    });
                    break;
                case Outcome::failed:
                    ports->log("浏览器启动失败: " + opening.error);
                    ports->post([](TasksTab& tab) {
                        tab.browser_status_->setText(QStringLiteral("浏览器启动失败"));
                        tab.browser_open_ended(false);
                    });
                    ports->warn(issuing::BROWSER_NOT_CONNECTED_TITLE, opening.error);
                    break;
                case Outcome::opened:
                    ports->post([](TasksTab& tab) { tab.browser_open_ended(true); });
                    break;
            }
        });
}

void TasksTab::browser_open_ended(bool keep_browser) {
    opening_browser_ = false;
    if (!keep_browser) browser_.reset();
    buttons_.at("open_browser")->setText(QString::fromUtf8(OPEN_BROWSER_LABEL));
    update_buttons();
}

void TasksTab::show_run_event(const issuing::RunEvent& event) {
    std::visit(
        [this](const auto& happened) {
            using Event = std::decay_t<decltype(happened)>;
            if constexpr (std::is_same_v<Event, issuing::RunLogLine>) {
                log(happened.text);
            } else if constexpr (std::is_same_v<Event, issuing::TaskChanged>) {
                refresh_task_list();
            } else if constexpr (std::is_same_v<Event, issuing::RunEnded>) {
                show_run_end(happened.outcome);
            } else if constexpr (std::is_same_v<Event, issuing::BrowserKept>) {
                browser_ = happened.manager;
            } else if constexpr (std::is_same_v<Event, issuing::BrowserOpened>) {
                show_browser_opened(happened);
            } else if constexpr (std::is_same_v<Event, issuing::OfficialMailChanged>) {
                refresh_official_email_status();
            } else if constexpr (std::is_same_v<Event, issuing::DryRunEnded>) {
                show_dry_run_end(happened);
            } else if constexpr (std::is_same_v<Event, issuing::HeldTaskCandidates>) {
                offer_candidate_pick(happened);
            } else {
                // The run's progress: the list already follows each task's change.
                static_assert(std::is_same_v<Event, issuing::RunProgress>);
            }
        },
        event);
}

void TasksTab::show_run_end(const issuing::RunOutcome& outcome) {
    if (outcome.reason == issuing::RunEndReason::browser_closed) {
        browser_watch_.stop();
        browser_status_->setText(QString::fromUtf8(BROWSER_NOT_OPEN_STATUS));
    }
    if (const std::optional<issuing::RunNotice> notice = issuing::run_end_notice(outcome)) {
        environment_.messages->warning(this, notice->title, notice->text);
    }
}

void TasksTab::show_browser_opened(const issuing::BrowserOpened& opened) {
    if (!opened.changed_choice.empty()) {
        browser_choice_ = taxsite::normalize_browser_choice(opened.changed_choice);
        settings_.set_setting(TAX_BROWSER_CHOICE_KEY, browser_choice_);
        if (QRadioButton* radio = browser_radio(browser_choice_)) {
            // Selected without choose_browser: the manager that opened is the one to keep.
            const QSignalBlocker quiet(radio);
            radio->setChecked(true);
        }
    }
    // The state first: the notice below waits for the merchant, the state must not.
    browser_status_->setText(QString::fromUtf8(issuing::BROWSER_OPENED_STATUS));
    browser_watch_.start();
    if (!opened.fallback_message.empty()) {
        log(opened.fallback_message);
        environment_.messages->information(this, "已自动切换浏览器", opened.fallback_message);
    }
    log(issuing::BROWSER_OPENED_LINE);
}

void TasksTab::sync_tasks() {
    environment_.run_in_background([ports = ports_, api = context_.build_api(),
                                    store = context_.store, subject_id = subject_filter_id()] {
        try {
            const ManualTaskSyncReport report = sync_tasks_manually(api, store, subject_id);
            ports->refresh_list();
            ports->log(manual_task_sync_line(report));
        } catch (const api::MerchantClientApiError& error) {
            ports->log(std::string("同步任务失败: ") + error.what());
        } catch (const std::exception& error) {
            spdlog::error("manual task sync failed: {}", error.what());
        }
    });
}

void TasksTab::start_auto_invoice() {
    std::optional<issuing::RunRequest> request = run_request("无法开始自动开票");
    if (!request) return;
    if (!issuing::email_configured(request->email_config)) log(issuing::MAIL_NOT_CONFIGURED_LINE);
    request->check_held_first = check_held_before_run();
    start_run_work([request = std::move(*request)](issuing::BrowserQuestions& questions,
                                                   const issuing::RunEvents& events,
                                                   issuing::RunnerSlot& slot) {
        issuing::run_auto_invoice(request, questions, events, slot);
    });
}

std::optional<issuing::RunRequest> TasksTab::run_request(const char* refusal_title) {
    if (browser_busy()) return std::nullopt;
    model::EmailConfig email_config;
    try {
        email_config = context_.store.load_email_config();
    } catch (const std::exception& error) {
        environment_.messages->error(this, refusal_title, error.what());
        return std::nullopt;
    }
    issuing::RunRequest request{
        browser_setup(), browser_, subject_filter_id(), std::move(email_config), {},
        nullptr,         nullptr};
    request.runner_options.flow.pace = environment_.pace;
    request.runner_options.flow.data_dir = context_.data_dir;
    // The window's triggers run on the UI thread, and not at all once the tab is gone.
    request.trigger_result_sync = [ports = ports_] {
        ports->post([](TasksTab& tab) {
            if (tab.context_.trigger_task_result_sync) tab.context_.trigger_task_result_sync();
        });
    };
    request.wake_delivery_sender = [ports = ports_] {
        ports->post([](TasksTab& tab) {
            if (tab.context_.wake_delivery_sender) tab.context_.wake_delivery_sender();
        });
    };
    return request;
}

void TasksTab::start_run_work(RunWork work) {
    run_active_ = true;
    begin_run_progress();
    update_buttons();
    buttons_.at("stop")->setEnabled(true);
    if (context_.verification_pause) context_.verification_pause->auto_invoice_active = true;
    window()->showMinimized();
    log("已最小化客户端窗口，避免遮挡税局浏览器页面");
    environment_.run_in_background([ports = ports_, slot = runner_slot_,
                                    pause = context_.verification_pause, work = std::move(work)] {
        try {
            work(*ports, ports->events(), *slot);
        } catch (const std::exception& error) {
            ports->log(std::string("自动开票异常: ") + error.what());
        }
        if (pause) pause->auto_invoice_active = false;
        ports->post([](TasksTab& tab) { tab.finish_run(); });
    });
}

std::shared_ptr<issuing::BrowserQuestions> TasksTab::worker_questions() const { return ports_; }

issuing::RunEvents TasksTab::worker_events() const { return ports_->events(); }

void TasksTab::stop_auto_invoice() {
    if (stop_dry_run()) return;
    if (!runner_slot_->stop()) return;
    buttons_.at("stop")->setEnabled(false);
    log(issuing::USER_STOP_LINE);
}

void TasksTab::finish_run() {
    run_active_ = false;
    update_buttons();
    buttons_.at("stop")->setEnabled(false);
    refresh_task_list();
    show_run_summary();
    poll_timer_.start(TASKS_POLL_MS);
    if (pending_pick_) std::exchange(pending_pick_, nullptr)();
}

void TasksTab::poll_waiting_tasks() {
    if (reload_task_list()) poll_timer_.start(TASKS_POLL_MS);
}

void TasksTab::watch_browser() {
    // A worker that opens the browser, runs or dry-runs owns the manager until it ends.
    if (browser_busy() || watching_browser_) return;
    if (!browser_ || !browser_->page()) {
        browser_watch_.stop();
        return;
    }
    // One look at a time: a browser that is slow to answer is not asked again meanwhile.
    watching_browser_ = true;
    environment_.run_in_background([ports = ports_, manager = browser_, page = browser_->page()] {
        const bool open = taxsite::tab_still_open(*page);
        ports->post([manager, open](TasksTab& tab) {
            tab.watching_browser_ = false;
            if (!open) tab.browser_went_away(manager);
        });
    });
}

void TasksTab::browser_went_away(const std::shared_ptr<taxsite::BrowserManager>& manager) {
    // Only the manager still shown, and only while no worker uses it.
    if (manager != browser_ || browser_busy() || !manager->page()) return;
    manager->close();
    browser_watch_.stop();
    browser_status_->setText(QString::fromUtf8(BROWSER_NOT_OPEN_STATUS));
    log("税局浏览器已关闭");
}

void TasksTab::open_task_editor(const std::string& task_id) {
    std::optional<model::InvoiceTask> task;
    try {
        task = context_.store.get_task(task_id);
    } catch (const std::exception& error) {
        spdlog::error("task {} not read: {}", task_id, error.what());
        return;
    }
    const std::string subject_id = subject_filter_id();
    if (!task || (!subject_id.empty() && task->invoice_subject_id != subject_id)) return;
    TaskEditorDialog dialog(*task,
                            {context_.store, settings_, *environment_.messages,
                             *environment_.prompts, [this](const std::string& line) { log(line); },
                             [this] {
                                 if (context_.trigger_task_result_sync) {
                                     context_.trigger_task_result_sync();
                                 }
                                 refresh_task_list();
                             }},
                            this);
    dialog.exec();
}

}  // namespace kestrova::ui
