#include "ui/manual_item_editor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text.h"
#include "ui/client_style.h"
#include "ui/field_checks.h"
#include "ui/logic/manual_entry_rules.h"
#include "ui/logic/style_sheet.h"
#include "ui/long_names.h"
#include "ui/message_presenter.h"
#include "ui/owned_settings.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

ManualItemEditor::ManualItemEditor(const model::InvoiceLine& line,
                                   std::vector<model::Product> products, store::ClientStore& store,
                                   MessagePresenter& messages,
                                   std::function<void(model::InvoiceLine)> on_save, QWidget* parent)
    : QDialog(parent),
      products_(std::move(products)),
      messages_(messages),
      on_save_(std::move(on_save)) {
    setWindowTitle(QStringLiteral("修改商品明细"));
    setObjectName(QStringLiteral("manual_item_editor"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    product_ = new QComboBox(this);
    int chosen = -1;
    for (const model::Product& product : products_) {
        if (product.id == line.product_id) chosen = product_->count();
        product_->addItem(to_qstring(manual_entry_product_label(product)));
    }
    product_->setCurrentIndex(chosen);
    keep_names_narrow(product_);
    const auto add_field = [&](const char* name, const char* label, const std::string& value) {
        auto* edit = new QLineEdit(to_qstring(value), this);
        edit->setObjectName(QString::fromUtf8(name));
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    form->addRow(QStringLiteral("商品 *"), product_);
    spec_ = add_field("spec", "规格型号", line.spec);
    unit_ = add_field("unit", "单位", core::trim(line.unit).empty() ? "项" : line.unit);
    quantity_ =
        add_field("quantity", "数量 *", core::trim(line.quantity).empty() ? "1" : line.quantity);
    unit_price_ = add_field("unit_price", "单价 *", line.unit_price);
    amount_ = add_field("amount", "金额 *", line.amount);
    layout->addLayout(form);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* save_button = new QPushButton(QStringLiteral("保存"), this);
    save_button->setObjectName(QStringLiteral("item_save"));
    set_widget_style(save_button, styles::PRIMARY_BUTTON);
    buttons->addWidget(cancel);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);

    connect(product_, &QComboBox::activated, this, [this](int index) { product_chosen(index); });
    connect(quantity_, &QLineEdit::textEdited, this, [this] { amount_follows(); });
    connect(unit_price_, &QLineEdit::textEdited, this, [this] { amount_follows(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    checks_ = new FieldChecks(this);
    check_line_fields(*checks_, {.spec = spec_,
                                 .unit = unit_,
                                 .quantity = quantity_,
                                 .unit_price = unit_price_,
                                 .amount = amount_});
    checks_->guard({save_button});
    bind_window_geometry_persistence(this, owned_settings(this, store), "manual_entry.item_editor",
                                     "560x360", 520, 340);
}

QLineEdit* ManualItemEditor::field(const char* name) const {
    return findChild<QLineEdit*>(QString::fromUtf8(name));
}

void ManualItemEditor::product_chosen(int index) {
    if (index < 0 || index >= static_cast<int>(products_.size())) return;
    const model::InvoiceLine line =
        manual_entry_line_from_product(products_[static_cast<std::size_t>(index)]);
    spec_->setText(to_qstring(line.spec));
    unit_->setText(to_qstring(line.unit));
    quantity_->setText(to_qstring(line.quantity));
    unit_price_->setText(to_qstring(line.unit_price));
    amount_->setText(to_qstring(line.amount));
}

void ManualItemEditor::amount_follows() {
    amount_->setText(
        to_qstring(item_editor_amount(to_utf8(quantity_->text()), to_utf8(unit_price_->text()))));
}

void ManualItemEditor::save() {
    if (!checks_->refresh()) return;
    const int index = product_->currentIndex();
    if (index < 0 || index >= static_cast<int>(products_.size())) {
        messages_.warning(this, "请选择商品", "请选择商品。");
        return;
    }
    on_save_(item_editor_line(products_[static_cast<std::size_t>(index)], to_utf8(spec_->text()),
                              to_utf8(unit_->text()), to_utf8(quantity_->text()),
                              to_utf8(unit_price_->text()), to_utf8(amount_->text())));
    accept();
}

}  // namespace kestrova::ui
