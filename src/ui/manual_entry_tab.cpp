#include "ui/manual_entry_tab.h"

#include <algorithm>
#include <exception>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "core/text.h"
#include "invoice/value_rules.h"
#include "store/client_store.h"
#include "ui/client_style.h"
#include "ui/field_checks.h"
#include "ui/logic/ai_recognition.h"
#include "ui/logic/merchant_errors.h"
#include "ui/logic/palette.h"
#include "ui/logic/style_sheet.h"
#include "ui/long_names.h"
#include "ui/manual_item_editor.h"
#include "ui/message_presenter.h"
#include "ui/section_widgets.h"
#include "ui/window_memory.h"

namespace kestrova::ui {
namespace {

constexpr int FIELD_CHARACTERS = 42;
constexpr int NOTE_LINES = 3;
constexpr int AI_TEXT_LINES = 7;
constexpr int AI_STATUS_WRAP = 360;
constexpr int LINE_ROWS = 10;
constexpr int TOTAL_FONT_SIZE = 11;

constexpr TableColumn LINE_COLUMNS[] = {
    {"product_name", "商品", 260}, {"spec", "规格型号", 150},   {"unit", "单位", 90},
    {"quantity", "数量", 90},      {"unit_price", "单价", 120}, {"amount", "金额", 130},
};

// A text area as high as its number of lines.
QPlainTextEdit* text_area(QWidget* parent, int lines) {
    auto* area = new QPlainTextEdit(parent);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setFixedHeight(area->fontMetrics().lineSpacing() * lines + 12);
    return area;
}

// The same subjects under the same names, in the same order: the filters need no rebuild.
bool same_subjects(const std::vector<model::InvoiceSubject>& a,
                   const std::vector<model::InvoiceSubject>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.id == y.id && x.name == y.name;
    });
}

// Replaces a drop-down's entries while keeping what is typed in it.
void set_entries(QComboBox* box, const std::vector<std::string>& entries) {
    const QString typed = box->currentText();
    box->blockSignals(true);
    box->clear();
    for (const std::string& entry : entries) box->addItem(to_qstring(entry));
    box->setCurrentIndex(-1);
    box->setEditText(typed);
    box->blockSignals(false);
}

}  // namespace

ManualEntryTab::ManualEntryTab(const SectionContext& context, std::shared_ptr<core::Clock> clock)
    : context_(context), clock_(std::move(clock)) {}

ManualEntryTab::~ManualEntryTab() { stop_.request_stop(); }

ManualItemEditor* ManualEntryTab::item_editor() const { return editor_; }

api::MerchantClientApi ManualEntryTab::section_api() const {
    api::MerchantClientApi api = context_.build_api();
    api.stop = stop_.get_token();
    return api;
}

QWidget* ManualEntryTab::build(QWidget* parent) {
    const SectionPage page = make_section_page(parent, "manual_section", "手动新增");
    root_ = page.root;
    QVBoxLayout* layout = page.layout;
    QHBoxLayout* title_row = page.title_row;
    auto* note = new QLabel(QStringLiteral("保存后直接进入待开票任务，邮箱可留空。"), root_);
    set_widget_style(note, styles::MUTED_LABEL);
    title_row->addWidget(note);
    title_row->addStretch(1);

    auto* top = new QHBoxLayout();
    top->addWidget(build_invoice_frame(root_), 3);
    top->addWidget(build_ai_frame(root_), 2);
    layout->addLayout(top);
    layout->addWidget(build_lines_frame(root_), 1);
    bind_rules();

    refresh_local_reference_data();
    start_bootstrap();
    return root_;
}

QWidget* ManualEntryTab::build_invoice_frame(QWidget* parent) {
    auto* frame = new QGroupBox(QStringLiteral("开票信息"), parent);
    auto* form = new QFormLayout(frame);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    const int width = frame->fontMetrics().averageCharWidth() * FIELD_CHARACTERS;
    subject_ = new QComboBox(frame);
    product_ = new QComboBox(frame);
    buyer_ = new QComboBox(frame);
    buyer_->setEditable(true);
    buyer_->setInsertPolicy(QComboBox::NoInsert);
    tax_id_ = new QLineEdit(frame);
    email_ = new QComboBox(frame);
    email_->setEditable(true);
    email_->setInsertPolicy(QComboBox::NoInsert);
    note_ = text_area(frame, NOTE_LINES);
    buyer_->setObjectName(QStringLiteral("buyer_name"));
    tax_id_->setObjectName(QStringLiteral("buyer_tax_id"));
    email_->setObjectName(QStringLiteral("buyer_email"));
    for (QWidget* field :
         std::initializer_list<QWidget*>{subject_, product_, buyer_, tax_id_, email_, note_}) {
        field->setMinimumWidth(width / 2);
        field->setSizePolicy(QSizePolicy::Expanding, field->sizePolicy().verticalPolicy());
    }
    form->addRow(QStringLiteral("开票主体 *"), subject_);
    form->addRow(QStringLiteral("默认商品 *"), product_);
    form->addRow(QStringLiteral("购方名称 *"), buyer_);
    form->addRow(QStringLiteral("纳税人识别号 *"), tax_id_);
    form->addRow(QStringLiteral("邮箱"), email_);
    form->addRow(QStringLiteral("备注"), note_);

    QObject::connect(subject_, &QComboBox::activated, frame, [this](int index) {
        form_.choose_subject(to_utf8(subject_->itemData(index).toString()));
        show_choices();
        show_lines();
    });
    QObject::connect(product_, &QComboBox::activated, frame, [this](int index) {
        form_.choose_default_product(to_utf8(product_->itemData(index).toString()));
        show_lines();
    });
    // Typing and input-method commits alike (Chinese names arrive as commits, without key
    // releases); text set by the program does not search.
    QObject::connect(buyer_->lineEdit(), &QLineEdit::textEdited, frame,
                     [this](const QString& text) { buyer_text_edited(to_utf8(text)); });
    QObject::connect(buyer_, &QComboBox::textActivated, frame,
                     [this](const QString& text) { buyer_chosen(to_utf8(text)); });
    return frame;
}

QWidget* ManualEntryTab::build_ai_frame(QWidget* parent) {
    auto* frame = new QGroupBox(QStringLiteral("AI识别添加"), parent);
    auto* layout = new QVBoxLayout(frame);
    ai_quota_ = new QLabel(to_qstring(ai_quota_text(std::nullopt)), frame);
    ai_quota_->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromUtf8(UI_PRIMARY)));
    ai_text_ = text_area(frame, AI_TEXT_LINES);
    ai_button_ = styled_button("AI识别添加", styles::PRIMARY_BUTTON, frame);
    ai_status_ = new QLabel(frame);
    set_widget_style(ai_status_, styles::MUTED_LABEL);
    ai_status_->setWordWrap(true);
    ai_status_->setMaximumWidth(AI_STATUS_WRAP);
    layout->addWidget(ai_quota_);
    layout->addWidget(ai_text_);
    layout->addWidget(ai_button_);
    layout->addWidget(ai_status_);
    layout->addStretch(1);
    QObject::connect(ai_button_, &QPushButton::clicked, frame, [this] { start_ai_recognition(); });
    return frame;
}

QWidget* ManualEntryTab::build_lines_frame(QWidget* parent) {
    auto* frame = new QGroupBox(QStringLiteral("商品明细"), parent);
    auto* layout = new QVBoxLayout(frame);
    lines_ =
        make_section_table(frame, LINE_COLUMNS, LINE_ROWS, context_.store, "manual_entry.items", 0);
    lines_->setObjectName(QStringLiteral("manual_lines"));
    layout->addWidget(lines_, 1);
    QObject::connect(lines_, &QTableWidget::cellDoubleClicked, frame,
                     [this](int, int) { edit_selected_line(); });

    auto* bar = new QHBoxLayout();
    auto* add = styled_button("添加商品行", nullptr, frame);
    auto* edit = styled_button("修改选中行", nullptr, frame);
    auto* remove = styled_button("删除选中行", nullptr, frame);
    auto* total_caption = new QLabel(QStringLiteral("合计金额："), frame);
    total_ = new QLabel(QStringLiteral("0.00"), frame);
    total_->setFont(client_font(TOTAL_FONT_SIZE, true));
    total_->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromUtf8(UI_PRIMARY)));
    auto* clear_button = styled_button("清空", nullptr, frame);
    save_button_ = styled_button("保存并审核", styles::PRIMARY_BUTTON, frame);
    bar->addWidget(add);
    bar->addWidget(edit);
    bar->addWidget(remove);
    bar->addStretch(1);
    bar->addWidget(total_caption);
    bar->addWidget(total_);
    bar->addWidget(clear_button);
    bar->addWidget(save_button_);
    layout->addLayout(bar);
    QObject::connect(add, &QPushButton::clicked, frame, [this] { add_line(); });
    QObject::connect(edit, &QPushButton::clicked, frame, [this] { edit_selected_line(); });
    QObject::connect(remove, &QPushButton::clicked, frame, [this] { remove_selected_line(); });
    QObject::connect(clear_button, &QPushButton::clicked, frame, [this] { clear(); });
    QObject::connect(save_button_, &QPushButton::clicked, frame, [this] { save(); });
    return frame;
}

void ManualEntryTab::bind_rules() {
    checks_ = new FieldChecks(root_);
    checks_->check(buyer_->lineEdit(), [](std::string_view text) {
        return invoice::name_error(text, false, "购方名称");
    });
    checks_->check(tax_id_, [](std::string_view text) { return invoice::tax_id_error(text); });
    checks_->check(email_->lineEdit(),
                   [](std::string_view text) { return invoice::email_error(text); });
    checks_->guard({save_button_});
}

void ManualEntryTab::refresh_local_reference_data() {
    try {
        show_reference_data(context_.store.list_cached_subjects(),
                            context_.store.list_cached_products(),
                            context_.store.list_cached_qrcodes());
    } catch (const std::exception& failure) {
        spdlog::error("manual entry lists not read: {}", failure.what());
    }
}

void ManualEntryTab::show_reference_data(std::vector<model::InvoiceSubject> subjects,
                                         std::vector<model::Product> products,
                                         std::vector<model::QrCode> qrcodes) {
    form_.set_reference_data(std::move(subjects), std::move(products), std::move(qrcodes));
    show_choices();
    show_lines();
}

void ManualEntryTab::show_choices() {
    if (subject_ == nullptr) return;
    const auto fill = [](QComboBox* box, const std::vector<Choice>& choices,
                         const std::string& chosen) {
        box->blockSignals(true);
        box->clear();
        for (const Choice& choice : choices) {
            box->addItem(to_qstring(choice.label), to_qstring(choice.id));
        }
        box->setCurrentIndex(box->findData(to_qstring(chosen)));
        keep_names_narrow(box);
        box->blockSignals(false);
    };
    fill(subject_, form_.subject_choices(), form_.subject_id());
    fill(product_, form_.product_choices(), form_.default_product_id());
}

void ManualEntryTab::show_lines() {
    if (lines_ == nullptr) return;
    std::vector<std::vector<std::string>> rows;
    for (const model::InvoiceLine& line : form_.lines()) {
        rows.push_back(
            {line.product_name, line.spec, line.unit, line.quantity, line.unit_price, line.amount});
    }
    fill_section_table(lines_, rows);
    total_->setText(to_qstring(form_.total_text()));
}

void ManualEntryTab::start_bootstrap() {
    if (!context_.run_in_background) return;
    context_.run_in_background(
        [api = section_api(), store = context_.store, post = dispatcher_.poster(), this] {
            try {
                api::ManualEntryBootstrap lists = api.manual_entry_bootstrap();
                // The caches take what the service sent; the form falls back to them for a list the
                // service left empty.
                bool subjects_changed = false;
                try {
                    subjects_changed = !lists.subjects.empty() &&
                                       !same_subjects(lists.subjects, store.list_cached_subjects());
                    if (!lists.subjects.empty()) store.sync_subject_cache(lists.subjects);
                    if (!lists.products.empty()) store.sync_product_cache(lists.products);
                    if (!lists.qrcodes.empty()) store.sync_qrcode_cache(lists.qrcodes);
                } catch (const std::exception& failure) {
                    spdlog::error("manual entry lists not cached: {}", failure.what());
                }
                if (lists.subjects.empty()) lists.subjects = store.list_cached_subjects();
                if (lists.products.empty()) lists.products = store.list_cached_products();
                if (lists.qrcodes.empty()) lists.qrcodes = store.list_cached_qrcodes();
                post([this, subjects_changed, lists = std::move(lists)]() mutable {
                    show_reference_data(std::move(lists.subjects), std::move(lists.products),
                                        std::move(lists.qrcodes));
                    ai_quota_->setText(to_qstring(ai_quota_text(lists.ai_policy)));
                    // The other sections' subject filters were built from the old cache.
                    if (subjects_changed && context_.on_subjects_changed) {
                        context_.on_subjects_changed();
                    }
                });
            } catch (const std::exception& failure) {
                spdlog::warn("manual entry lists not fetched: {}", failure.what());
                post([this, message = merchant_text(failure.what())] {
                    ai_status_->setText(to_qstring("基础资料同步失败：" + message));
                });
            }
        });
}

void ManualEntryTab::add_line() {
    if (const std::optional<FormWarning> warning = form_.add_line()) {
        context_.messages->warning(root_, warning->title, warning->text);
        return;
    }
    show_lines();
}

void ManualEntryTab::edit_selected_line() {
    const int row = selected_table_row(lines_);
    if (row < 0 || row >= static_cast<int>(form_.lines().size())) {
        context_.messages->warning(root_, "请选择商品行", "请先选择要修改的商品明细。");
        return;
    }
    if (editor_) editor_->close();
    std::vector<model::Product> products;
    for (const Choice& choice : form_.product_choices()) {
        if (const model::Product* product = form_.product(choice.id)) products.push_back(*product);
    }
    auto* editor = new ManualItemEditor(
        form_.lines()[static_cast<std::size_t>(row)], std::move(products), context_.store,
        *context_.messages,
        [this, row](model::InvoiceLine line) {
            form_.replace_line(static_cast<std::size_t>(row), std::move(line));
            show_lines();
        },
        root_);  // goes with the section's widgets, never outliving the section
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor_ = editor;
    editor->open();
}

void ManualEntryTab::remove_selected_line() {
    const int row = selected_table_row(lines_);
    if (row < 0 || row >= static_cast<int>(form_.lines().size())) {
        context_.messages->warning(root_, "请选择商品行", "请先选择要删除的商品明细。");
        return;
    }
    form_.remove_line(static_cast<std::size_t>(row));
    show_lines();
}

void ManualEntryTab::buyer_text_edited(const std::string& text) {
    const std::optional<std::string> query = buyer_search_query(text);
    if (!query || !context_.run_in_background) return;
    latest_buyer_query_ = *query;
    context_.run_in_background(
        [api = section_api(), query = *query, post = dispatcher_.poster(), this] {
            std::vector<api::BuyerSuggestion> answer;
            try {
                answer = api.manual_entry_buyer_search(query);
            } catch (const std::exception& failure) {
                // Suggestions are a convenience: the merchant types on.
                spdlog::info("buyer search for {} failed: {}", query, failure.what());
                return;
            }
            post([this, query, answer = std::move(answer)]() mutable {
                show_buyer_suggestions(query, std::move(answer));
            });
        });
}

void ManualEntryTab::show_buyer_suggestions(const std::string& query,
                                            std::vector<api::BuyerSuggestion> suggestions) {
    if (!buyer_answer_is_current(query, latest_buyer_query_, to_utf8(buyer_->currentText()))) {
        return;
    }
    suggestions_ = std::move(suggestions);
    std::vector<std::string> names;
    for (const api::BuyerSuggestion& suggestion : suggestions_) names.push_back(suggestion.name);
    set_entries(buyer_, names);
    if (!names.empty()) post_combobox_dropdown(buyer_);
}

void ManualEntryTab::buyer_chosen(const std::string& text) {
    const api::BuyerSuggestion* chosen = chosen_buyer_suggestion(suggestions_, text);
    if (chosen == nullptr) return;
    tax_id_->setText(to_qstring(chosen->tax_id));
    std::vector<std::string> emails;
    for (const std::string& email : chosen->emails) {
        if (!core::trim(email).empty()) emails.push_back(core::trim(email));
    }
    set_entries(email_, emails);
    if (!emails.empty()) email_->setCurrentIndex(0);
}

void ManualEntryTab::start_ai_recognition() {
    const std::string raw_text = to_utf8(ai_text_->toPlainText());
    if (core::trim(raw_text).empty()) {
        context_.messages->warning(root_, "请输入开票信息", "请先粘贴需要AI识别的开票信息。");
        return;
    }
    if (form_.default_product() == nullptr) {
        context_.messages->warning(root_, "缺少默认商品", "请先选择默认商品。");
        return;
    }
    if (!context_.run_in_background) return;
    ai_button_->setEnabled(false);
    ai_status_->setText(QStringLiteral("AI识别中..."));
    context_.run_in_background([api = section_api(), raw_text, clock = clock_,
                                stop = stop_.get_token(), post = dispatcher_.poster(), this] {
        const AiRecognitionOutcome outcome =
            run_ai_recognition(api, raw_text, *clock, stop, [&post, this](const api::AiPolicy& p) {
                post([this, p] { ai_quota_->setText(to_qstring(ai_quota_text(p))); });
            });
        post([this, outcome] {
            switch (outcome.kind) {
                case AiRecognitionOutcome::Kind::succeeded:
                    apply_ai_outcome(outcome.job_id, outcome.result);
                    break;
                case AiRecognitionOutcome::Kind::failed:
                    fail_ai(outcome.message);
                    break;
                case AiRecognitionOutcome::Kind::stopped:
                    break;
            }
        });
    });
}

void ManualEntryTab::apply_ai_outcome(const std::string& job_id, const nlohmann::json& result) {
    ai_button_->setEnabled(true);
    const std::optional<AiBuyerFields> fields = form_.apply_ai_result(job_id, result);
    if (!fields) return;
    ai_status_->setText(QStringLiteral("AI识别已填入左侧，请确认后保存。"));
    if (!fields->buyer_name.empty()) buyer_->setEditText(to_qstring(fields->buyer_name));
    if (!fields->buyer_tax_id.empty()) tax_id_->setText(to_qstring(fields->buyer_tax_id));
    if (!fields->buyer_email.empty()) email_->setEditText(to_qstring(fields->buyer_email));
    if (!fields->note.empty()) note_->setPlainText(to_qstring(fields->note));
    show_lines();
}

void ManualEntryTab::fail_ai(const std::string& message) {
    ai_button_->setEnabled(true);
    ai_status_->setText(to_qstring(core::trim(message).empty() ? "AI识别失败" : message));
    context_.messages->error(root_, "AI识别失败", ai_failure_box_text(message));
}

void ManualEntryTab::save() {
    if (!checks_->refresh()) return;
    const auto draft =
        form_.task_draft({to_utf8(buyer_->currentText()), to_utf8(tax_id_->text()),
                          to_utf8(email_->currentText()), to_utf8(note_->toPlainText())});
    if (const auto* warning = std::get_if<FormWarning>(&draft)) {
        context_.messages->warning(root_, warning->title, warning->text);
        return;
    }
    if (!context_.run_in_background) return;
    // One save at a time: a second press while the first runs would create a second task.
    checks_->set_busy(true);
    context_.run_in_background(
        [api = section_api(), store = context_.store, creation = task_creation_,
         draft = std::get<api::ManualTaskDraft>(draft), post = dispatcher_.poster(), this] {
            std::string error;
            try {
                creation->create(api, store, draft);
            } catch (const std::exception& failure) {
                error = failure.what();
            }
            post([this, error] {
                checks_->set_busy(false);
                if (!error.empty()) {
                    context_.messages->error(root_, "保存失败", error);
                    return;
                }
                context_.messages->information(root_, "已添加开票任务",
                                               "任务已成功添加并进入待开票队列。");
                clear();
                if (context_.on_manual_task_created) context_.on_manual_task_created();
            });
        });
}

void ManualEntryTab::clear() {
    buyer_->clear();
    buyer_->setEditText(QString());
    tax_id_->clear();
    email_->clear();
    email_->setEditText(QString());
    note_->clear();
    ai_text_->clear();
    ai_status_->clear();
    suggestions_.clear();
    form_.clear();
    show_lines();
}

std::unique_ptr<ClientSection> make_manual_entry_section(const SectionContext& context) {
    return std::make_unique<ManualEntryTab>(context, std::make_shared<core::SystemClock>());
}

}  // namespace kestrova::ui
