#include "ui/product_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "invoice/decimal.h"
#include "invoice/value_rules.h"
#include "ui/client_style.h"
#include "ui/field_checks.h"
#include "ui/logic/style_sheet.h"
#include "ui/settings_widgets.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

namespace {

constexpr int FIELD_CHARS = 40;

}  // namespace

ProductDialog::ProductDialog(std::optional<model::Product> existing, SettingsAccess& settings,
                             std::function<void()> on_save, QWidget* parent)
    : QDialog(parent), existing_(std::move(existing)) {
    setWindowTitle(QString::fromUtf8(existing_ ? "编辑商品" : "新增商品"));
    setModal(true);
    const ProductForm initial = product_form_of(existing_);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    const std::pair<const char*, const char*> rows[] = {
        {"name", "商品名称"},
        {"search_keyword", "税局完整项目名称"},
        {"spec", "规格型号"},
        {"unit", "单位"},
        {"default_quantity", "默认数量"},
        {"default_unit_price", "默认单价"},
    };
    const std::string values[] = {
        initial.name, initial.search_keyword,   initial.spec,
        initial.unit, initial.default_quantity, initial.default_unit_price};
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        add_entry_row(this, form, rows[index].first, rows[index].second, FIELD_CHARS)
            ->setText(to_qstring(values[index]));
    }
    layout->addLayout(form);

    auto* checks = new QHBoxLayout();
    const bool ticked[] = {initial.allow_quantity_edit, initial.allow_price_edit};
    for (std::size_t index = 0; index < std::size(product_edit_check_options); ++index) {
        const ProductCheckOption& option = product_edit_check_options[index];
        auto* box = new QCheckBox(QString::fromUtf8(option.label), this);
        box->setObjectName(QString::fromUtf8(option.key));
        box->setChecked(ticked[index]);
        checks->addWidget(box);
    }
    checks->addStretch(1);
    layout->addLayout(checks);
    layout->addStretch(1);
    save_ = new QPushButton(QStringLiteral("保存"), this);
    set_widget_style(save_, styles::PRIMARY_BUTTON);
    layout->addWidget(save_, 0, Qt::AlignRight);
    connect(save_, &QPushButton::clicked, this, [on_save = std::move(on_save)] { on_save(); });
    checks_ = new FieldChecks(this);
    checks_->check(field("search_keyword"), [](std::string_view text) {
        return invoice::name_error(text, false, "税局完整项目名称");
    });
    check_line_fields(
        *checks_, {.product_name = field("name"), .spec = field("spec"), .unit = field("unit")});
    checks_->check(field("default_quantity"), when_given([](std::string_view text) {
                       return invoice::quantity_error(text, "默认数量");
                   }));
    // A default price of 0 means none: the merchant enters it with each line.
    checks_->check(field("default_unit_price"), when_given([](std::string_view text) {
                       const auto price = invoice::decimal_or_none(text);
                       if (price && price->is_zero()) return std::string();
                       return invoice::unit_price_error(text, "默认单价");
                   }));
    checks_->guard({save_});
    bind_window_geometry_persistence(this, settings, "dialog.product", "560x460", 520, 420);
}

QLineEdit* ProductDialog::field(const char* name) const {
    return findChild<QLineEdit*>(QString::fromUtf8(name));
}

QCheckBox* ProductDialog::check_box(const char* key) const {
    return findChild<QCheckBox*>(QString::fromUtf8(key));
}

ProductForm ProductDialog::form() const {
    return {entry_text(field("name")),
            entry_text(field("search_keyword")),
            entry_text(field("spec")),
            entry_text(field("unit")),
            entry_text(field("default_quantity")),
            entry_text(field("default_unit_price")),
            check_box("allow_quantity_edit")->isChecked(),
            check_box("allow_price_edit")->isChecked()};
}

void ProductDialog::set_busy(bool busy) { checks_->set_busy(busy); }

}  // namespace kestrova::ui
