#include "ui/review_item_dialog.h"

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

struct ItemField {
    const char* name;
    const char* label;
    std::string InvoiceLine::*member;
};

const ItemField ITEM_FIELDS[] = {
    {"product_name", "商品名称", &InvoiceLine::product_name},
    {"spec", "规格", &InvoiceLine::spec},
    {"unit", "单位", &InvoiceLine::unit},
    {"quantity", "数量", &InvoiceLine::quantity},
    {"unit_price", "单价", &InvoiceLine::unit_price},
    {"amount", "金额", &InvoiceLine::amount},
};

}  // namespace

ReviewItemDialog::ReviewItemDialog(std::vector<InvoiceLine>& lines, std::size_t index,
                                   SettingsAccess& settings, std::function<void()> on_saved,
                                   QWidget* parent)
    : QDialog(parent), lines_(lines), index_(index), on_saved_(std::move(on_saved)) {
    setWindowTitle(QStringLiteral("修改商品明细"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    for (const ItemField& item : ITEM_FIELDS) {
        QLineEdit* entry = add_entry_row(this, form, item.name, item.label, FIELD_CHARS);
        entry->setText(to_qstring(line().*item.member));
        fields_[item.name] = entry;
        connect(entry, &QLineEdit::textEdited, this,
                [this, name = std::string(item.name)](const QString& text) {
                    edited(name, to_utf8(text));
                });
    }
    layout->addLayout(form);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    by_price_ = add_row_button(this, buttons, "by_price", "按数量和单价计算金额");
    by_amount_ = add_row_button(this, buttons, "by_amount", "按金额反推单价");
    buttons->addStretch(1);
    save_ = add_row_button(this, buttons, "save_item", "保存");
    set_widget_style(save_, styles::PRIMARY_BUTTON);
    layout->addLayout(buttons);

    connect(by_price_, &QPushButton::clicked, this,
            [this] { show_amounts(ItemRecalculation::by_price(line())); });
    connect(by_amount_, &QPushButton::clicked, this,
            [this] { show_amounts(ItemRecalculation::by_amount(line())); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    auto* checks = new FieldChecks(this);
    check_line_fields(*checks,
                      {fields_.at("product_name"), fields_.at("spec"), fields_.at("unit"),
                       fields_.at("quantity"), fields_.at("unit_price"), fields_.at("amount")});
    checks->guard({save_});
    bind_window_geometry_persistence(this, settings, ITEM_EDITOR_KEY, "420x320", 360, 260);
}

QLineEdit* ReviewItemDialog::field(const std::string& name) const {
    const auto found = fields_.find(name);
    return found == fields_.end() ? nullptr : found->second;
}

void ReviewItemDialog::edited(const std::string& name, const std::string& text) {
    for (const ItemField& item : ITEM_FIELDS) {
        if (name == item.name) line().*item.member = text;
    }
    std::optional<invoice::LineAmounts> amounts;
    if (name == "quantity" || name == "unit_price") {
        amounts = recalculation_.quantity_or_price_changed(line());
    } else if (name == "amount") {
        amounts = recalculation_.amount_changed(line());
    }
    if (amounts) show_amounts(*amounts, name);
}

void ReviewItemDialog::show_amounts(const invoice::LineAmounts& amounts,
                                    const std::string& typed_field) {
    set_line_amounts(line(), amounts);
    const std::pair<const char*, const std::string*> shown[] = {
        {"quantity", &amounts.quantity},
        {"unit_price", &amounts.unit_price},
        {"amount", &amounts.amount},
    };
    // setText does not count as typing: these writes start no recalculation of their own.
    for (const auto& [name, value] : shown) {
        if (typed_field != name) fields_.at(name)->setText(to_qstring(*value));
    }
}

void ReviewItemDialog::save() {
    set_line_amounts(line(), recalculation_.by_source(line()));
    if (on_saved_) on_saved_();
    close();
}

}  // namespace kestrova::ui
