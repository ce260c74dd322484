#include "ui/product_settings_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/field_checks.h"
#include "ui/logic/catalog_settings.h"
#include "ui/logic/settings_actions.h"
#include "ui/message_presenter.h"
#include "ui/product_dialog.h"
#include "ui/settings_flows.h"
#include "ui/settings_prompts.h"
#include "ui/settings_widgets.h"

namespace kestrova::ui {

ProductSettingsPage::ProductSettingsPage(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context), calls_(context.run_in_background) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout();
    sync_ = add_row_button(this, buttons, "sync_products", "从服务器同步商品");
    add_ = add_row_button(this, buttons, "add_product", "新增商品");
    edit_ = add_row_button(this, buttons, "edit_product", "编辑商品");
    delete_ = add_row_button(this, buttons, "delete_product", "删除商品");
    buttons->addStretch(1);
    layout->addLayout(buttons);
    notice_ = make_rule_message(this, QStringLiteral("product_notice"));
    layout->addWidget(notice_);
    table_ = make_settings_table(this, PRODUCT_TABLE_COLUMNS, context_.settings, PRODUCT_TABLE_KEY);
    table_->setObjectName(QStringLiteral("product_table"));
    set_visible_table_rows(table_, CATALOG_TABLE_ROWS);
    layout->addWidget(table_);
    layout->addStretch(1);

    connect(sync_, &QPushButton::clicked, this, [this] { sync_from_service(); });
    connect(add_, &QPushButton::clicked, this, [this] { open_product_dialog(false); });
    connect(edit_, &QPushButton::clicked, this, [this] { open_product_dialog(true); });
    connect(delete_, &QPushButton::clicked, this, [this] { delete_focused_product(); });
    connect(table_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        table_->setCurrentItem(item);
        open_product_dialog(true);
    });
    refresh_from_local();
}

void ProductSettingsPage::refresh_from_local() {
    const std::vector<model::Product> products = context_.store.list_cached_products();
    std::vector<TableRow> rows;
    for (const model::Product& product : products) {
        rows.emplace_back(product.id, product_table_row(product));
    }
    fill_settings_table(table_, rows);
    show_rule_message(notice_, product_catalog_notice(products));
}

void ProductSettingsPage::sync_from_service() {
    sync_catalog_from_service(calls_, context_, this, sync_, "商品", &fetch_products_into_cache,
                              [this] { refresh_from_local(); });
}

void ProductSettingsPage::open_product_dialog(bool edit_focused) {
    std::optional<model::Product> existing;
    if (edit_focused) {
        existing = record_with_id(context_.store.list_cached_products(), focused_row_id(table_));
        if (!existing) return;
    }
    show_record_dialog(
        dialog_, new ProductDialog(
                     std::move(existing), context_.settings, [this] { save_dialog(); }, this));
}

void ProductSettingsPage::save_dialog() {
    QPointer<ProductDialog> dialog = dialog_;
    save_record_dialog(
        calls_, context_, this, dialog, "product save",
        [dialog] { return build_product_payload(dialog->form(), dialog->existing()); },
        &save_product,
        [this](const std::optional<model::Product>&, QWidget*) {
            refresh_from_local();
            return true;
        });
}

void ProductSettingsPage::delete_focused_product() {
    const auto product =
        record_with_id(context_.store.list_cached_products(), focused_row_id(table_));
    if (!product) return;
    if (!context_.prompts.ask_yes_no(this, "确认删除", product_delete_question(product->name))) {
        return;
    }
    delete_at_service(
        calls_, context_, this, "product delete",
        [id = product->id](const api::MerchantClientApi& api, const store::ClientStore& store) {
            delete_product(api, store, id);
        },
        [this] { refresh_from_local(); });
}

}  // namespace kestrova::ui
