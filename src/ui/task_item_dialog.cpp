#include "ui/task_item_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/client_style.h"
#include "ui/field_checks.h"
#include "ui/logic/style_sheet.h"
#include "ui/settings_widgets.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

namespace {

constexpr int FIELD_CHARS = 34;

std::string* member_of(model::InvoiceLine& line, const std::string& key) {
    if (key == "product_name") return &line.product_name;
    if (key == "spec") return &line.spec;
    if (key == "unit") return &line.unit;
    if (key == "quantity") return &line.quantity;
    if (key == "unit_price") return &line.unit_price;
    return &line.amount;
}

}  // namespace

TaskItemDialog::TaskItemDialog(const model::InvoiceLine& line, SettingsAccess& settings,
                               QWidget* parent)
    : QDialog(parent), line_(line) {
    setWindowTitle(QStringLiteral("修改商品明细"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    for (const TableColumn& column : TASK_EDITOR_ITEM_COLUMNS) {
        QLineEdit* entry = add_entry_row(this, form, column.id, column.heading, FIELD_CHARS);
        entry->setText(to_qstring(*member_of(line_, column.id)));
        fields_[column.id] = entry;
    }
    layout->addLayout(form);
    // Only what the user types recomputes: textEdited is not sent for the values set here.
    connect(fields_.at("quantity"), &QLineEdit::textEdited, this, [this] { compute_amount(); });
    connect(fields_.at("unit_price"), &QLineEdit::textEdited, this, [this] { compute_amount(); });
    connect(fields_.at("amount"), &QLineEdit::textEdited, this, [this] { compute_unit_price(); });

    auto* buttons = new QHBoxLayout();
    amount_button_ = add_row_button(this, buttons, "compute_amount", "按数量和单价计算金额");
    price_button_ = add_row_button(this, buttons, "compute_unit_price", "按金额反推单价");
    buttons->addStretch(1);
    save_button_ = add_row_button(this, buttons, "save_item", "保存");
    set_widget_style(save_button_, styles::PRIMARY_BUTTON);
    layout->addLayout(buttons);
    connect(amount_button_, &QPushButton::clicked, this, [this] { compute_amount(); });
    connect(price_button_, &QPushButton::clicked, this, [this] { compute_unit_price(); });
    connect(save_button_, &QPushButton::clicked, this, [this] { save(); });
    auto* checks = new FieldChecks(this);
    check_line_fields(*checks,
                      {fields_.at("product_name"), fields_.at("spec"), fields_.at("unit"),
                       fields_.at("quantity"), fields_.at("unit_price"), fields_.at("amount")});
    checks->guard({save_button_});
    bind_window_geometry_persistence(this, settings, "dialog.task_item_editor", "420x340", 380,
                                     300);
}

std::string TaskItemDialog::text(const std::string& key) const {
    return to_utf8(fields_.at(key)->text());
}

void TaskItemDialog::compute_amount() {
    if (const auto amount = amount_for_price(text("quantity"), text("unit_price"))) {
        fields_.at("amount")->setText(to_qstring(*amount));
        last_ = AmountSource::price;
    }
}

void TaskItemDialog::compute_unit_price() {
    if (const auto price = unit_price_for_amount(text("quantity"), text("amount"))) {
        fields_.at("unit_price")->setText(to_qstring(*price));
        last_ = AmountSource::amount;
    }
}

void TaskItemDialog::save() {
    for (const auto& [key, entry] : fields_) *member_of(line_, key) = to_utf8(entry->text());
    line_ = recalculated_item(line_, last_);
    accept();
}

}  // namespace kestrova::ui
