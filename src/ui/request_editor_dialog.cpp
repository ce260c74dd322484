#include "ui/request_editor_dialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "invoice/datetime_display.h"
#include "invoice/value_rules.h"
#include "ui/client_style.h"
#include "ui/field_checks.h"
#include "ui/logic/shown_text.h"
#include "ui/logic/style_sheet.h"
#include "ui/review_item_dialog.h"
#include "ui/settings_flows.h"
#include "ui/settings_widgets.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

namespace {

constexpr int ENTRY_CHARS = 30;
constexpr int NOTE_CHARS = 72;
constexpr int NOTE_LINES = 3;
constexpr int LINE_TABLE_ROWS = 8;
constexpr int HEADER_SPACING = 28;

const TableColumn LINE_COLUMNS[] = {
    {"product_name", "商品名称", 130}, {"spec", "规格", 90},       {"unit", "单位", 90},
    {"quantity", "数量", 90},          {"unit_price", "单价", 90}, {"amount", "金额", 90},
};

struct BuyerField {
    const char* name;
    const char* label;
    int row;
    int column;
};

const BuyerField BUYER_FIELDS[] = {
    {"buyer_name", "公司名称", 0, 0},
    {"buyer_tax_id", "税号", 0, 1},
    {"buyer_email", "邮箱", 1, 0},
    {"buyer_phone", "电话", 1, 1},
};

}  // namespace

RequestEditorDialog::RequestEditorDialog(model::InvoiceRequest request, SettingsAccess& settings,
                                         SaveRequested on_save, QWidget* parent)
    : QDialog(parent),
      request_(std::move(request)),
      settings_(settings),
      on_save_(std::move(on_save)),
      lines_(editor_opening_lines(request_)) {
    setWindowTitle(QStringLiteral("订单信息"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_header());
    layout->addWidget(build_form());
    lines_table_ = make_settings_table(this, LINE_COLUMNS, settings_, EDITOR_ITEMS_TABLE_KEY);
    lines_table_->setObjectName(QStringLiteral("editor_lines"));
    lines_table_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    set_visible_table_rows(lines_table_, LINE_TABLE_ROWS);
    // At least eight rows; a taller window gives its room to the lines.
    lines_table_->setMaximumHeight(QWIDGETSIZE_MAX);
    layout->addWidget(lines_table_, 1);
    auto* lines_message = make_rule_message(this, QStringLiteral("editor_lines_error"));
    layout->addWidget(lines_message);
    layout->addWidget(build_bottom_bar());
    show_lines();
    bind_rules(lines_message);

    connect(lines_table_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        lines_table_->setCurrentItem(item);
        open_item_editor();
    });
    bind_window_geometry_persistence(this, settings_, REQUEST_EDITOR_KEY, "920x700", 860, 620);
}

void RequestEditorDialog::bind_rules(QLabel* lines_message) {
    checks_ = new FieldChecks(this);
    checks_->check(fields_.at("buyer_name"), [](std::string_view text) {
        return invoice::name_error(text, false, "公司名称");
    });
    checks_->check(fields_.at("buyer_tax_id"), [](std::string_view text) {
        return invoice::tax_id_error(text, false, "税号");
    });
    checks_->check(fields_.at("buyer_email"),
                   [](std::string_view text) { return invoice::email_error(text, false, "邮箱"); });
    checks_->check(total_,
                   [](std::string_view text) { return invoice::invoice_amount_error(text); });
    checks_->check_form([this] { return invoice::lines_error(lines_); }, lines_message);
    checks_->guard({save_, save_and_approve_});
}

QWidget* RequestEditorDialog::build_header() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(HEADER_SPACING);
    const std::string texts[] = {
        "账号：" + request_.account_username,
        "开票主体：" + request_.invoice_subject_name,
        "提交时间：" + invoice::format_client_datetime(request_.created_at, true),
    };
    // A long name is cut in the header; its tip shows it whole.
    for (const std::string& text : texts) {
        auto* label = new QLabel(to_qstring(elided_text(text)), header);
        label->setToolTip(to_qstring(text));
        row->addWidget(label);
    }
    row->addStretch(1);
    return header;
}

QWidget* RequestEditorDialog::build_form() {
    auto* form = new QWidget(this);
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto add_entry = [&](const char* name, const char* label, int row, int column,
                               const std::string& value) {
        auto* entry = new QLineEdit(form);
        entry->setObjectName(QString::fromUtf8(name));
        set_width_in_chars(entry, ENTRY_CHARS);
        entry->setText(to_qstring(value));
        grid->addWidget(new QLabel(QString::fromUtf8(label), form), row, 2 * column);
        grid->addWidget(entry, row, 2 * column + 1);
        fields_[name] = entry;
        return entry;
    };
    const std::string buyer_values[] = {request_.buyer.name, request_.buyer.tax_id,
                                        request_.buyer.email, request_.buyer.phone};
    for (std::size_t index = 0; index < std::size(BUYER_FIELDS); ++index) {
        const BuyerField& field = BUYER_FIELDS[index];
        add_entry(field.name, field.label, field.row, field.column, buyer_values[index]);
    }
    total_ = add_entry("total_amount", "开票金额", 2, 0, request_.total_amount);
    connect(total_, &QLineEdit::textEdited, this,
            [this](const QString& text) { total_edited(text); });

    note_ = new QPlainTextEdit(form);
    note_->setObjectName(QStringLiteral("note"));
    note_->setPlainText(to_qstring(request_.note));
    const QFontMetrics metrics(note_->font());
    note_->setFixedHeight(metrics.lineSpacing() * NOTE_LINES + 2 * note_->frameWidth() + 10);
    note_->setMinimumWidth(metrics.horizontalAdvance(QLatin1Char('0')) * NOTE_CHARS);
    grid->addWidget(new QLabel(QStringLiteral("备注"), form), 3, 0, Qt::AlignTop);
    grid->addWidget(note_, 3, 1, 1, 3);
    grid->setColumnStretch(4, 1);
    return form;
}

QWidget* RequestEditorDialog::build_bottom_bar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    edit_line_ = add_row_button(bar, row, "edit_line", "修改选中商品");
    status_ = new QLabel(bar);
    status_->setObjectName(QStringLiteral("editor_status"));
    set_widget_style(status_, styles::MUTED_LABEL);
    row->addWidget(status_, 1);
    // From right to left: 保存, 保存并审核, 取消.
    cancel_ = add_row_button(bar, row, "cancel", "取消");
    save_and_approve_ = add_row_button(bar, row, "save_and_approve", "保存并审核");
    save_ = add_row_button(bar, row, "save", "保存");
    set_widget_style(save_, styles::PRIMARY_BUTTON);
    connect(edit_line_, &QPushButton::clicked, this, [this] { open_item_editor(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
    connect(save_, &QPushButton::clicked, this, [this] { on_save_(*this, false); });
    connect(save_and_approve_, &QPushButton::clicked, this, [this] { on_save_(*this, true); });
    return bar;
}

void RequestEditorDialog::show_lines() {
    lines_table_->clear();
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        new QTreeWidgetItem(lines_table_);
        show_line(static_cast<int>(index));
    }
}

void RequestEditorDialog::show_line(int row) {
    QTreeWidgetItem* item = lines_table_->topLevelItem(row);
    if (item == nullptr) return;
    const std::vector<std::string> cells = editor_line_cells(lines_[static_cast<std::size_t>(row)]);
    for (std::size_t column = 0; column < cells.size(); ++column) {
        item->setText(static_cast<int>(column), to_qstring(cells[column]));
        // A cell too narrow for its text is elided; the tip shows it whole.
        item->setToolTip(static_cast<int>(column), to_qstring(cells[column]));
    }
}

QLineEdit* RequestEditorDialog::field(const std::string& name) const {
    const auto found = fields_.find(name);
    return found == fields_.end() ? nullptr : found->second;
}

RequestEditorForm RequestEditorDialog::form() const {
    return {entry_text(fields_.at("buyer_name")),
            entry_text(fields_.at("buyer_tax_id")),
            entry_text(fields_.at("buyer_email")),
            entry_text(fields_.at("buyer_phone")),
            entry_text(total_),
            to_utf8(note_->toPlainText()),
            lines_};
}

void RequestEditorDialog::total_edited(const QString& text) {
    if (apply_single_line_total(lines_, to_utf8(text))) show_line(0);
    checks_->refresh();
}

void RequestEditorDialog::show_total(const std::string& total) {
    // setText is no typing: the single-line rule stays out of it.
    total_->setText(to_qstring(total));
}

void RequestEditorDialog::set_busy(bool busy) {
    cancel_->setEnabled(!busy);
    checks_->set_busy(busy);
}

void RequestEditorDialog::set_status(const std::string& text) {
    status_->setText(to_qstring(text));
}

void RequestEditorDialog::open_item_editor() {
    QTreeWidgetItem* current = lines_table_->currentItem();
    if (current == nullptr) return;
    const int row = lines_table_->indexOfTopLevelItem(current);
    if (row < 0) return;
    auto* editor = new ReviewItemDialog(
        lines_, static_cast<std::size_t>(row), settings_, [this, row] { item_saved(row); }, this);
    // The item editor changes the line as it is typed, so a line left broken shows here too.
    connect(editor, &QDialog::finished, this, [this, row] {
        show_line(row);
        checks_->refresh();
    });
    show_record_dialog(item_editor_, editor);
}

void RequestEditorDialog::item_saved(int row) {
    show_line(row);
    if (const std::optional<std::string> total = lines_total(lines_)) show_total(*total);
    checks_->refresh();
}

}  // namespace kestrova::ui
