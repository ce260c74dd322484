#include "ui/task_editor_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

#include "invoice/value_rules.h"
#include "ui/client_style.h"
#include "ui/field_checks.h"
#include "ui/logic/style_sheet.h"
#include "ui/logic/tasks_view.h"
#include "ui/message_presenter.h"
#include "ui/settings_prompts.h"
#include "ui/settings_widgets.h"
#include "ui/task_item_dialog.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

namespace {

constexpr int FIELD_CHARS = 32;

std::vector<std::string> row_cells(const model::InvoiceLine& line) {
    return {line.product_name, line.spec, line.unit, line.quantity, line.unit_price, line.amount};
}

std::string field_value(const model::TaskEdit& fields, const std::string& key) {
    const std::optional<std::string>& value = key == "buyer_name"     ? fields.buyer_name
                                              : key == "buyer_tax_id" ? fields.buyer_tax_id
                                              : key == "buyer_email"  ? fields.buyer_email
                                              : key == "total_amount" ? fields.total_amount
                                              : key == "note"         ? fields.note
                                                                      : fields.invoice_subject_name;
    return value.value_or("");
}

}  // namespace

TaskEditorDialog::TaskEditorDialog(model::InvoiceTask task, TaskEditorContext context,
                                   QWidget* parent)
    : QDialog(parent),
      task_(std::move(task)),
      context_(std::move(context)),
      rows_(task_editor_rows(task_)),
      shown_status_(task_editor_status(task_)) {
    setWindowTitle(QStringLiteral("编辑任务"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    if (const std::optional<HeldTaskView> held = held_task_view(task_)) {
        layout->addWidget(build_hold_frame(*held));
    } else if (const TaskStateView state = task_state_view(task_);
               state.state == TaskState::failed) {
        layout->addWidget(build_failure_frame(state));
    }
    layout->addWidget(build_fields());
    layout->addWidget(build_items(), 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* cancel = add_row_button(this, buttons, "cancel_task_edit", "取消");
    save_ = add_row_button(this, buttons, "save_task", "保存");
    set_widget_style(save_, styles::PRIMARY_BUTTON);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    bind_rules();
    bind_window_geometry_persistence(this, context_.settings, "dialog.task_edit", "880x680", 760,
                                     600);
}

void TaskEditorDialog::bind_rules() {
    checks_ = new FieldChecks(this);
    checks_->check(fields_.at("buyer_name"), [](std::string_view text) {
        return invoice::name_error(text, false, "购方名称");
    });
    checks_->check(fields_.at("buyer_tax_id"), [](std::string_view text) {
        return invoice::tax_id_error(text, false, "购方税号");
    });
    checks_->check(fields_.at("buyer_email"), [](std::string_view text) {
        return invoice::email_error(text, false, "购方邮箱");
    });
    checks_->check(fields_.at("total_amount"), [](std::string_view text) {
        return invoice::invoice_amount_error(text, "金额");
    });
    checks_->check_form([this] { return invoice::lines_error(rows_); }, items_message_);
    checks_->guard({save_});
}

QWidget* TaskEditorDialog::build_hold_frame(const HeldTaskView& held) {
    auto* frame = new QGroupBox(QString::fromUtf8(HELD_FRAME_TITLE), this);
    frame->setObjectName(QStringLiteral("held_frame"));
    auto* layout = new QVBoxLayout(frame);
    auto* text = new QLabel(to_qstring(held.text), frame);
    text->setObjectName(QStringLiteral("held_text"));
    text->setStyleSheet(QStringLiteral("color: #DC2626;"));
    layout->addWidget(text);
    if (!held.reason.empty()) {
        auto* reason = new QLabel(to_qstring(held.reason), frame);
        reason->setWordWrap(true);
        set_widget_style(reason, styles::MUTED_LABEL);
        layout->addWidget(reason);
    }
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QString::fromUtf8(HELD_NUMBER_LABEL), frame));
    held_number_ = new QLineEdit(to_qstring(held.invoice_number), frame);
    held_number_->setObjectName(QStringLiteral("held_invoice_number"));
    set_width_in_chars(held_number_, FIELD_CHARS);
    row->addWidget(held_number_);
    held_issued_ = add_row_button(frame, row, "held_issued", HELD_ISSUED_BUTTON);
    held_release_ = add_row_button(frame, row, "held_release", HELD_RELEASE_BUTTON);
    row->addStretch(1);
    layout->addLayout(row);
    connect(held_issued_, &QPushButton::clicked, this, [this] { mark_issued(); });
    connect(held_release_, &QPushButton::clicked, this, [this] { release(); });
    return frame;
}

QWidget* TaskEditorDialog::build_failure_frame(const TaskStateView& state) {
    auto* frame = new QGroupBox(QStringLiteral("失败原因"), this);
    frame->setObjectName(QStringLiteral("failure_frame"));
    auto* layout = new QVBoxLayout(frame);
    auto* reason = new QLabel(to_qstring(state.text), frame);
    reason->setObjectName(QStringLiteral("failure_reason"));
    reason->setWordWrap(true);
    reason->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromUtf8(state.colour)));
    layout->addWidget(reason);
    if (!state.detail.empty()) {
        // The technical text for support staff, selectable so it can be copied.
        auto* detail = new QLabel(to_qstring(state.detail), frame);
        detail->setObjectName(QStringLiteral("failure_detail"));
        detail->setWordWrap(true);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        set_widget_style(detail, styles::MUTED_LABEL);
        layout->addWidget(detail);
    }
    return frame;
}

QWidget* TaskEditorDialog::build_fields() {
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    const model::TaskEdit values = task_editor_fields(task_);
    int index = 0;
    for (const EditorFieldLabel& item : TASK_EDITOR_FIELD_LABELS) {
        auto* entry = new QLineEdit(to_qstring(field_value(values, item.key)), area);
        entry->setObjectName(QString::fromUtf8(item.key));
        set_width_in_chars(entry, FIELD_CHARS);
        const int row = index / 2;
        const int column = (index % 2) * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(item.label), area), row, column);
        grid->addWidget(entry, row, column + 1);
        fields_[item.key] = entry;
        ++index;
    }
    connect(fields_.at("total_amount"), &QLineEdit::textEdited, this, [this] { total_edited(); });

    auto* status_row = new QHBoxLayout();
    status_row->addWidget(new QLabel(QStringLiteral("任务状态"), area));
    auto* group = new QButtonGroup(area);
    for (const auto& [status, label] :
         {std::pair{"pending", "等待开票"}, std::pair{"success", "开票成功"}}) {
        auto* radio = new QRadioButton(QString::fromUtf8(label), area);
        radio->setObjectName(to_qstring(std::string("status_") + status));
        radio->setChecked(shown_status_ == status);
        group->addButton(radio);
        status_row->addWidget(radio);
        statuses_[status] = radio;
    }
    status_row->addStretch(1);
    grid->addLayout(status_row, (index + 1) / 2, 0, 1, 4);
    return area;
}

QWidget* TaskEditorDialog::build_items() {
    auto* frame = new QGroupBox(QStringLiteral("商品明细"), this);
    auto* layout = new QVBoxLayout(frame);
    items_ = make_settings_table(frame, TASK_EDITOR_ITEM_COLUMNS, context_.settings,
                                 TASK_EDITOR_ITEMS_TABLE_KEY);
    items_->setObjectName(QStringLiteral("task_items"));
    set_visible_table_rows(items_, TASK_EDITOR_ITEM_ROWS);
    layout->addWidget(items_);
    items_message_ = make_rule_message(frame, QStringLiteral("task_items_error"));
    layout->addWidget(items_message_);
    auto* buttons = new QHBoxLayout();
    edit_item_ = add_row_button(frame, buttons, "edit_item", "修改选中商品");
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(edit_item_, &QPushButton::clicked, this, [this] { edit_focused_item(); });
    connect(items_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        items_->setCurrentItem(item);
        edit_focused_item();
    });
    show_rows();
    return frame;
}

void TaskEditorDialog::show_rows() {
    std::vector<TableRow> rows;
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        rows.emplace_back(std::to_string(index), row_cells(rows_[index]));
    }
    fill_settings_table(items_, rows);
}

void TaskEditorDialog::total_edited() {
    const std::string total = to_utf8(fields_.at("total_amount")->text());
    if (const auto row = row_for_edited_total(rows_, total)) {
        rows_.front() = *row;
        show_rows();
    }
    checks_->refresh();
}

void TaskEditorDialog::edit_focused_item() {
    const std::string id = focused_row_id(items_);
    if (id.empty()) return;
    const std::size_t index = std::stoul(id);
    if (index >= rows_.size()) return;
    TaskItemDialog dialog(rows_[index], context_.settings, this);
    if (dialog.exec() != QDialog::Accepted) return;
    rows_[index] = dialog.line();
    show_rows();
    // The task total follows the lines; setText sends no textEdited, so the row stays as saved.
    if (const auto total = rows_total(rows_))
        fields_.at("total_amount")->setText(to_qstring(*total));
    checks_->refresh();
}

model::TaskEdit TaskEditorDialog::typed_fields() const {
    const auto text = [this](const char* key) { return to_utf8(fields_.at(key)->text()); };
    return {.buyer_name = text("buyer_name"),
            .buyer_tax_id = text("buyer_tax_id"),
            .buyer_email = text("buyer_email"),
            .total_amount = text("total_amount"),
            .note = text("note"),
            .invoice_subject_name = text("invoice_subject_name")};
}

bool TaskEditorDialog::written(const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const std::exception& error) {
        spdlog::error("task {} not saved: {}", task_.task_id, error.what());
        context_.messages.error(this, "保存失败", error.what());
        return false;
    }
}

void TaskEditorDialog::save() {
    const std::string chosen = statuses_.at("success")->isChecked() ? "success" : "pending";
    const auto outcome = task_editor_save(typed_fields(), rows_, chosen, shown_status_);
    if (const auto* refusal = std::get_if<EditorRefusal>(&outcome)) {
        context_.messages.warning(this, refusal->title, refusal->text);
        return;
    }
    const auto& save = std::get<TaskEditorSave>(outcome);
    if (!written([&] { apply_task_editor_save(context_.store, task_.task_id, save); })) return;
    context_.saved();
    accept();
}

void TaskEditorDialog::mark_issued() {
    const auto number = found_invoice_number(to_utf8(held_number_->text()));
    if (const auto* refusal = std::get_if<EditorRefusal>(&number)) {
        context_.messages.warning(this, refusal->title, refusal->text);
        return;
    }
    std::string line;
    if (!written([&] {
            line = mark_held_task_issued(context_.store, task_, std::get<std::string>(number));
        })) {
        return;
    }
    context_.log(line);
    context_.saved();
    accept();
}

void TaskEditorDialog::release() {
    if (!context_.prompts.ask_yes_no(this, HELD_RELEASE_TITLE, HELD_RELEASE_QUESTION)) return;
    std::string line;
    if (!written([&] { line = release_held_task(context_.store, task_); })) return;
    context_.log(line);
    context_.saved();
    accept();
}

}  // namespace kestrova::ui
