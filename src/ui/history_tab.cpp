#include "ui/history_tab.h"

#include <exception>
#include <system_error>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "core/text.h"
#include "mail/curl_smtp_transport.h"
#include "mail/resend_address.h"
#include "ui/client_style.h"
#include "ui/column_filler.h"
#include "ui/history_detail_dialog.h"
#include "ui/input_prompter.h"
#include "ui/list_export.h"
#include "ui/list_search_bar.h"
#include "ui/logic/history_range.h"
#include "ui/logic/history_view.h"
#include "ui/logic/list_search.h"
#include "ui/logic/list_totals.h"
#include "ui/logic/pdf_retention.h"
#include "ui/logic/resend_delivery.h"
#include "ui/logic/style_sheet.h"
#include "ui/logic/subject_filter.h"
#include "ui/logic/task_state.h"
#include "ui/message_presenter.h"
#include "ui/section_widgets.h"
#include "ui/settings_prompts.h"
#include "ui/subject_filter_bar.h"
#include "ui/task_state_look.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

constexpr int FIELD_CHOICE_CHARACTERS = 10;
constexpr int KEYWORD_CHARACTERS = 30;
constexpr int MAX_RETENTION_DAYS = 36500;

int operation_column() { return static_cast<int>(HISTORY_COLUMNS.size()) - 1; }

// A double click below the last row opens the focused row.
class EmptyAreaDoubleClick final : public QObject {
  public:
    EmptyAreaDoubleClick(QTableWidget* table, std::function<void(int)> open)
        : QObject(table), table_(table), open_(std::move(open)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            const auto* click = static_cast<QMouseEvent*>(event);
            if (table_->itemAt(click->position().toPoint()) == nullptr &&
                table_->currentRow() >= 0) {
                open_(table_->currentRow());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QTableWidget* table_;
    std::function<void(int)> open_;
};

sync::UiRecord quota_record(const model::OfficialEmailQuota& quota) {
    return {{"remaining_count",
             quota.remaining_count ? std::to_string(*quota.remaining_count) : std::string()},
            {"pending_delivery_count", std::to_string(quota.pending_delivery_count)}};
}

}  // namespace

HistoryTab::HistoryTab(const SectionContext& context, HistoryMail mail)
    : context_(context),
      settings_(context.store),
      mail_(std::move(mail)),
      own_prompts_(std::make_unique<DialogSettingsPrompts>()),
      file_prompts_(own_prompts_.get()) {}

HistoryTab::~HistoryTab() { stop_.request_stop(); }

HistoryDetailDialog* HistoryTab::detail_dialog() const { return detail_; }

api::MerchantClientApi HistoryTab::section_api() const {
    // Built here on the UI thread (the session belongs to it); the section's end stops its calls.
    api::MerchantClientApi api = context_.build_api();
    api.stop = stop_.get_token();
    return api;
}

QWidget* HistoryTab::build(QWidget* parent) {
    const SectionPage page = make_section_page(parent, "history_section", "历史订单");
    root_ = page.root;
    QVBoxLayout* layout = page.layout;
    QHBoxLayout* title_row = page.title_row;
    title_row->addStretch(1);
    sync_button_ = styled_button("从服务器同步最近30天历史任务", styles::SECONDARY_BUTTON, root_);
    auto* settings_button = styled_button("设置", styles::SECONDARY_BUTTON, root_);
    settings_button->setObjectName(QStringLiteral("history_retention"));
    title_row->addWidget(sync_button_);
    title_row->addWidget(settings_button);
    QObject::connect(sync_button_, &QPushButton::clicked, root_, [this] { sync_recent_tasks(); });
    QObject::connect(settings_button, &QPushButton::clicked, root_,
                     [this] { open_retention_setting(); });

    filter_ = new SubjectFilterBar(
        settings_, HISTORY_SUBJECT_FILTER_KEY, [this](const std::string&) { refresh(true); },
        root_);
    filter_->rebuild(cached_subject_choices(context_.store));
    layout->addWidget(filter_);

    auto* search_row = new QHBoxLayout();
    search_field_ = new QComboBox(root_);
    for (const HistorySearchField& choice : HISTORY_SEARCH_FIELDS) {
        search_field_->addItem(QString::fromUtf8(choice.label));
    }
    const int char_width = root_->fontMetrics().averageCharWidth();
    search_field_->setMinimumWidth(char_width * FIELD_CHOICE_CHARACTERS + 40);
    keyword_ = new QLineEdit(root_);
    keyword_->setMinimumWidth(char_width * KEYWORD_CHARACTERS);
    auto* search_button = styled_button("搜索", styles::SMALL_BUTTON, root_);
    auto* clear_button = styled_button("清空", styles::SMALL_BUTTON, root_);
    page_status_ = new QLabel(QString::fromUtf8(HISTORY_INITIAL_PAGE_STATUS), root_);
    set_widget_style(page_status_, styles::MUTED_LABEL);
    auto* next_button = styled_button("下一页", styles::SMALL_BUTTON, root_);
    auto* previous_button = styled_button("上一页", styles::SMALL_BUTTON, root_);
    next_button->setObjectName(QStringLiteral("history_next"));
    previous_button->setObjectName(QStringLiteral("history_previous"));
    search_row->addWidget(search_field_);
    search_row->addWidget(keyword_);
    search_row->addWidget(search_button);
    search_row->addWidget(clear_button);
    undelivered_ = new QCheckBox(QString::fromUtf8(HISTORY_UNDELIVERED_FILTER_TEXT), root_);
    undelivered_->setObjectName(QStringLiteral("history_undelivered"));
    search_row->addWidget(undelivered_);
    search_row->addStretch(1);
    search_row->addWidget(page_status_);
    search_row->addWidget(next_button);
    search_row->addWidget(previous_button);
    layout->addLayout(search_row);
    layout->addLayout(build_filter_row());
    QObject::connect(keyword_, &QLineEdit::textChanged, root_, [this] { queue_search(); });
    QObject::connect(keyword_, &QLineEdit::returnPressed, root_, [this] { search(); });
    QObject::connect(search_button, &QPushButton::clicked, root_, [this] { search(); });
    QObject::connect(clear_button, &QPushButton::clicked, root_, [this] { clear_search(); });
    QObject::connect(undelivered_, &QCheckBox::toggled, root_, [this] { refresh(true); });
    QObject::connect(next_button, &QPushButton::clicked, root_, [this] { next_page(); });
    QObject::connect(previous_button, &QPushButton::clicked, root_, [this] { previous_page(); });

    table_ = make_section_table(root_, HISTORY_COLUMNS, HISTORY_TABLE_ROWS, context_.store,
                                "history.orders");
    table_->setObjectName(QStringLiteral("history_orders"));
    fill_table_width(table_->horizontalHeader(), {HISTORY_BUYER_COLUMN, HISTORY_PRODUCTS_COLUMN});
    QObject::connect(table_, &QTableWidget::cellClicked, root_, [this](int row, int column) {
        if (column == operation_column()) resend_row(row);
    });
    QObject::connect(table_, &QTableWidget::cellDoubleClicked, root_, [this](int row, int column) {
        if (column != operation_column()) open_detail(row);
    });
    table_->viewport()->installEventFilter(
        new EmptyAreaDoubleClick(table_, [this](int row) { open_detail(row); }));
    layout->addWidget(table_, 1);
    auto* bottom = new QHBoxLayout();
    totals_ = make_totals_label(root_, "history_totals");
    bottom->addWidget(totals_, 1);
    QPushButton* export_button = make_export_button(root_, "history_export");
    bottom->addWidget(export_button);
    layout->addLayout(bottom);
    QObject::connect(export_button, &QPushButton::clicked, root_, [this] { export_list(); });
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, root_, [this] { show_totals(); });
    return root_;
}

QHBoxLayout* HistoryTab::build_filter_row() {
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("完成日期"), root_));
    day_range_ = new QComboBox(root_);
    day_range_->setObjectName(QStringLiteral("history_day_range"));
    for (const DayRangeOption& option : HISTORY_DAY_RANGES) {
        day_range_->addItem(QString::fromUtf8(option.label));
    }
    const QDate today = QDate::currentDate();
    first_day_ = new QDateEdit(today.addDays(-6), root_);
    last_day_ = new QDateEdit(today, root_);
    first_day_->setObjectName(QStringLiteral("history_first_day"));
    last_day_->setObjectName(QStringLiteral("history_last_day"));
    for (QDateEdit* edit : {first_day_, last_day_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setEnabled(false);
    }
    state_ = new QComboBox(root_);
    state_->setObjectName(QStringLiteral("history_state"));
    for (const StateChoice& choice : history_state_choices()) {
        state_->addItem(QString::fromUtf8(choice.label));
    }
    row->addWidget(day_range_);
    row->addWidget(first_day_);
    row->addWidget(new QLabel(QStringLiteral("至"), root_));
    row->addWidget(last_day_);
    row->addWidget(new QLabel(QStringLiteral("状态"), root_));
    row->addWidget(state_);
    row->addStretch(1);
    // A choice applies at once; the chosen days only while "选择日期" is chosen.
    QObject::connect(day_range_, &QComboBox::currentIndexChanged, root_, [this] {
        const bool chosen = chosen_day_range() == DayRangeChoice::chosen;
        first_day_->setEnabled(chosen);
        last_day_->setEnabled(chosen);
        refresh(true);
    });
    for (QDateEdit* edit : {first_day_, last_day_}) {
        QObject::connect(edit, &QDateEdit::dateChanged, root_, [this] {
            if (chosen_day_range() == DayRangeChoice::chosen) refresh(true);
        });
    }
    QObject::connect(state_, &QComboBox::currentIndexChanged, root_, [this] { refresh(true); });
    return row;
}

DayRangeChoice HistoryTab::chosen_day_range() const {
    const int index = day_range_->currentIndex();
    if (index < 0 || index >= static_cast<int>(std::size(HISTORY_DAY_RANGES))) {
        return DayRangeChoice::all;
    }
    return HISTORY_DAY_RANGES[index].choice;
}

HistoryQuery HistoryTab::current_query() {
    HistoryQuery query;
    query.subject_id = subject_query_id();
    query.search_field = history_search_field(to_utf8(search_field_->currentText()));
    query.keyword = to_utf8(keyword_->text());
    const auto as_day = [](const QDate& date) {
        return ChinaDay(std::chrono::year(date.year()),
                        std::chrono::month(static_cast<unsigned>(date.month())),
                        std::chrono::day(static_cast<unsigned>(date.day())));
    };
    apply_day_range(ui::day_range(chosen_day_range(), china_day(std::chrono::system_clock::now()),
                                  as_day(first_day_->date()), as_day(last_day_->date())),
                    query);
    const std::vector<StateChoice> states = history_state_choices();
    const int state = state_->currentIndex();
    if (state >= 0 && state < static_cast<int>(states.size())) {
        query.statuses = history_statuses(states[static_cast<std::size_t>(state)].states);
    }
    query.undelivered_only = undelivered_->isChecked();
    return query;
}

void HistoryTab::export_list() {
    std::vector<model::InvoiceTask> tasks;
    try {
        // Every page of what the filters list, not only the page on screen.
        tasks = context_.store.list_history_tasks(current_query());
    } catch (const std::exception& failure) {
        context_.messages->error(root_, "导出失败", failure.what());
        return;
    }
    export_task_list(root_, tasks, "历史订单", *file_prompts_, *context_.messages);
}

void HistoryTab::show_totals() {
    ListTotals totals;
    totals.shown = static_cast<std::size_t>(std::max<std::int64_t>(total_, 0));
    totals.shown_cents = total_cents_;
    const int selected = selected_table_row(table_);
    if (selected >= 0 && selected < static_cast<int>(visible_.size())) {
        totals.ticked = 1;
        totals.ticked_cents =
            amount_cents(visible_[static_cast<std::size_t>(selected)].total_amount);
    }
    totals_->setText(to_qstring(list_totals_text(totals)));
}

void HistoryTab::subject_filter_changed() {
    if (filter_ != nullptr) filter_->rebuild(cached_subject_choices(context_.store));
    refresh(true);
}

std::string HistoryTab::subject_query_id() {
    return subject_filter_query_id(settings_, HISTORY_SUBJECT_FILTER_KEY,
                                   cached_subject_choices(context_.store));
}

void HistoryTab::refresh(bool reset_page) {
    if (table_ == nullptr) return;
    if (reset_page) page_ = 1;
    fill_section_table(table_, {});
    visible_.clear();
    try {
        const HistoryQuery query = current_query();
        HistoryPage loaded = load_history_page(context_.store, query, page_);
        page_ = loaded.page;
        page_status_->setText(to_qstring(history_page_status(loaded)));
        visible_ = std::move(loaded.tasks);
        total_ = loaded.total;
        total_cents_ = 0;
        for (const std::string& amount : context_.store.list_history_amounts(query)) {
            total_cents_ += amount_cents(amount);
        }
        deliveries_ = std::move(loaded.deliveries);
    } catch (const std::exception& failure) {
        // A reload comes with every task message: the next one tries again, without a box each
        // time.
        spdlog::error("history list not reloaded: {}", failure.what());
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const model::InvoiceTask& task : visible_) {
        const auto delivery = deliveries_.find(task.task_id);
        const auto values =
            history_row_values(task, delivery == deliveries_.end() ? nullptr : &delivery->second);
        rows.emplace_back(values.begin(), values.end());
    }
    fill_section_table(table_, rows);
    for (int row = 0; row < static_cast<int>(visible_.size()); ++row) {
        const model::InvoiceTask& task = visible_[static_cast<std::size_t>(row)];
        const auto delivery = deliveries_.find(task.task_id);
        const DeliveryState mail =
            history_delivery_state(delivery == deliveries_.end() ? nullptr : &delivery->second);
        apply_task_state_look(table_->item(row, HISTORY_STATUS_COLUMN),
                              task_state_look(task_state_view(task, mail)));
        table_->item(row, HISTORY_AMOUNT_COLUMN)
            ->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    show_totals();
}

void HistoryTab::previous_page() {
    --page_;
    refresh(false);
}

void HistoryTab::next_page() {
    ++page_;
    refresh(false);
}

void HistoryTab::queue_search() {
    if (search_queued_) return;
    search_queued_ = true;
    QMetaObject::invokeMethod(
        root_,
        [this] {
            if (search_queued_) search();
        },
        Qt::QueuedConnection);
}

void HistoryTab::search() {
    search_queued_ = false;
    refresh(true);
}

void HistoryTab::clear_search() {
    keyword_->clear();
    search();
}

void HistoryTab::sync_recent_tasks() {
    if (!context_.run_in_background) return;
    sync_button_->setEnabled(false);
    context_.run_in_background([api = section_api(), subject = subject_query_id(),
                                store = context_.store, post = dispatcher_.poster(), this] {
        int count = 0;
        std::string error;
        try {
            count = store.upsert_invoice_tasks(api.pull_tasks(30, subject)).merged;
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        post([this, count, error] {
            sync_button_->setEnabled(true);
            if (!error.empty()) {
                context_.messages->error(root_, "同步失败", "同步最近30天历史任务失败：" + error);
                return;
            }
            refresh(true);
            const std::string text =
                "已从服务器同步最近30天历史任务 " + std::to_string(count) + " 条";
            if (context_.write_task_log) context_.write_task_log(text);
            context_.messages->information(root_, "同步完成", text);
        });
    });
}

void HistoryTab::open_retention_setting() {
    const int current = parse_retention_days(context_.store.get_setting(RETENTION_SETTING_KEY));
    const std::optional<int> days = context_.prompts->ask_integer(
        root_, "历史发票文件保留设置", "自动删除多少天前的历史发票文件？", current, 1,
        MAX_RETENTION_DAYS);
    if (!days) return;
    context_.store.set_setting(RETENTION_SETTING_KEY, std::to_string(*days));
    context_.messages->information(
        root_, "已保存", "已设置为自动删除 " + std::to_string(*days) + " 天前的历史发票文件。");
}

void HistoryTab::resend_row(int row) {
    if (row < 0 || row >= static_cast<int>(visible_.size())) return;
    send_invoice(visible_[static_cast<std::size_t>(row)], std::nullopt, RESEND_ORIGINAL, nullptr);
}

void HistoryTab::open_detail(int row) {
    if (row < 0 || row >= static_cast<int>(visible_.size())) return;
    const model::InvoiceTask task = visible_[static_cast<std::size_t>(row)];
    if (detail_) detail_->close();
    // The buttons act on the task as stored when pressed (its address may have changed since).
    const auto current = [this, task] {
        return context_.store.get_task(task.task_id).value_or(task);
    };
    HistoryDetailActions actions{
        [this, current] { send_invoice(current(), std::nullopt, RESEND_ORIGINAL, detail_); },
        [this, current] { resend_to_changed_address(current()); },
        [this, current] { open_task_pdf(current(), false); },
        [this, current] { open_task_pdf(current(), true); },
    };
    // Owned by the section's widgets: it goes with them, never outliving the section.
    auto* dialog = new HistoryDetailDialog(task, context_.store, std::move(actions), root_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    detail_ = dialog;
    dialog->open();
}

ResendServices HistoryTab::resend_services() const {
    return ResendServices{
        .build_api = [api = section_api()] { return api; },
        .store = context_.store,
        .transport = mail_.transport,
        .clock = mail_.clock,
        .data_dir = context_.data_dir,
        .log = context_.write_task_log,
        .on_quota_stored =
            [queue = context_.ui_queue](const model::OfficialEmailQuota& quota) {
                if (queue)
                    queue->post(sync::UiMessageKind::official_email_status, quota_record(quota));
            },
    };
}

void HistoryTab::send_invoice(const model::InvoiceTask& task,
                              const std::optional<std::string>& recipient,
                              const std::string& delivery_type, QWidget* owner,
                              std::function<void(const ResendResult&)> after_sent) {
    if (!context_.run_in_background) return;
    // The result goes over the dialog that asked for it while that is still open, else over the
    // section; only the UI thread ever looks at either.
    const bool over_detail = owner != nullptr && owner == detail_.data();
    QWidget* shown_over = owner != nullptr ? owner : root_;
    PreparedResend prepared;
    try {
        prepared = prepare_history_resend(task, context_.store.load_email_config(), recipient,
                                          delivery_type, resend_services());
    } catch (const std::exception& failure) {
        context_.messages->error(shown_over, "发送失败",
                                 "发票发送失败：" + std::string(failure.what()));
        return;
    }
    if (prepared.refusal) {
        show_notice(shown_over, *prepared.refusal);
        return;
    }
    std::function<ResendResult()> work;
    try {
        work = recorded_resend(std::move(prepared.work), context_.store, task,
                               context_.store.load_email_config().is_official(), recipient,
                               delivery_type);
    } catch (const std::exception& failure) {
        context_.messages->error(shown_over, "发送失败",
                                 "发票发送失败：" + std::string(failure.what()));
        return;
    }
    auto finish = [this, over_detail, task_id = task.task_id,
                   after_sent = std::move(after_sent)](const ResendResult& result) {
        if (result.sent && after_sent) after_sent(result);
        refresh(false);
        QWidget* over = over_detail && detail_ && detail_->task_id() == task_id
                            ? static_cast<QWidget*>(detail_.data())
                            : root_;
        show_notice(over, resend_result_notice(result));
    };
    context_.run_in_background(
        [work = std::move(work), post = dispatcher_.poster(), finish = std::move(finish)] {
            ResendResult result = work();
            post([finish, result] { finish(result); });
        });
    // Last: the task given may be a row of the list this reloads. The row shows "发送中".
    refresh(false);
}

void HistoryTab::resend_to_changed_address(const model::InvoiceTask& task) {
    QWidget* owner = detail_ ? static_cast<QWidget*>(detail_.data()) : root_;
    const std::optional<std::string> typed = context_.prompts->ask_text(
        owner, "更改邮箱发送发票", "请输入新的消费者邮箱地址：", task.buyer_email);
    if (!typed) return;
    const std::string address = mail::normalize_resend_email(*typed);
    if (address.empty()) {
        context_.messages->warning(owner, "邮箱格式错误", "请输入正确的邮箱地址。");
        return;
    }
    // With the official mailbox the service keeps the address; the local task keeps its own.
    const bool official = context_.store.load_email_config().is_official();
    send_invoice(
        task, address, RESEND_CHANGED, owner,
        [this, official, task_id = task.task_id](const ResendResult& result) {
            if (official) return;
            try {
                context_.store.update_task_fields(task_id, {.buyer_email = result.address}, false);
            } catch (const std::exception& failure) {
                spdlog::error("new address of task {} not stored: {}", task_id, failure.what());
                return;
            }
            refresh(false);
            if (detail_ && detail_->task_id() == task_id) detail_->show_email(result.address);
        });
}

void HistoryTab::open_task_pdf(const model::InvoiceTask& task, bool folder) {
    QWidget* owner = detail_ ? static_cast<QWidget*>(detail_.data()) : root_;
    const fs::path pdf_root = core::invoice_pdf_root(context_.data_dir);
    const std::string stored = core::trim(task.local_pdf_path);
    const fs::path pdf = core::path_from_utf8(stored);
    std::error_code error;
    const bool present = !stored.empty() && fs::is_regular_file(pdf, error);
    if (!folder) {
        if (!present) {
            context_.messages->error(
                owner, "未找到发票文件",
                "未找到该订单的发票文件。\n\n发票文件目录：" + core::path_to_utf8(pdf_root));
        } else if (!context_.open_path || !context_.open_path(pdf)) {
            context_.messages->warning(owner, "无法打开发票文件", "发票文件：" + stored);
        }
        return;
    }
    fs::path target = present ? pdf.parent_path() : pdf_root;
    fs::create_directories(target, error);
    if (!context_.open_path || !context_.open_path(target)) {
        context_.messages->warning(owner, "无法打开文件夹",
                                   "文件夹：" + core::path_to_utf8(target));
    }
}

void HistoryTab::show_notice(QWidget* owner, const ResendNotice& notice) const {
    switch (notice.kind) {
        case ResendNotice::Kind::information:
            context_.messages->information(owner, notice.title, notice.text);
            break;
        case ResendNotice::Kind::warning:
            context_.messages->warning(owner, notice.title, notice.text);
            break;
        case ResendNotice::Kind::error:
            context_.messages->error(owner, notice.title, notice.text);
            break;
    }
}

std::unique_ptr<ClientSection> make_history_section(const SectionContext& context) {
    return std::make_unique<HistoryTab>(context,
                                        HistoryMail{std::make_shared<mail::CurlSmtpTransport>(),
                                                    std::make_shared<core::SystemClock>()});
}

}  // namespace kestrova::ui
