#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/background_calls.h"
#include "ui/product_dialog.h"
#include "ui/settings_context.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kestrova::ui {

// "商品设置": the products of the cache, changed at the service first.
class ProductSettingsPage final : public QWidget {
  public:
    ProductSettingsPage(const SettingsContext& context, QWidget* parent = nullptr);

    void refresh_from_local();
    void sync_from_service();
    void open_product_dialog(bool edit_focused);
    void delete_focused_product();

    QTreeWidget* table() const { return table_; }
    // What is missing for auto-invoicing (no product, products without the site's name).
    QLabel* notice() const { return notice_; }
    QPushButton* sync_button() const { return sync_; }
    QPushButton* add_button() const { return add_; }
    QPushButton* edit_button() const { return edit_; }
    QPushButton* delete_button() const { return delete_; }
    ProductDialog* dialog() const { return dialog_; }

  private:
    void save_dialog();

    const SettingsContext& context_;
    BackgroundCalls calls_;
    QLabel* notice_;
    QTreeWidget* table_;
    QPushButton* sync_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPointer<ProductDialog> dialog_;
};

}  // namespace kestrova::ui
