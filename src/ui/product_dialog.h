#pragma once

#include <functional>
#include <optional>

#include <QDialog>

#include "model/product.h"
#include "ui/logic/catalog_settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kestrova::ui {

class FieldChecks;

class SettingsAccess;

// "新增商品" / "编辑商品": the product's texts and the two edit flags the buyer is allowed.
class ProductDialog final : public QDialog {
  public:
    ProductDialog(std::optional<model::Product> existing, SettingsAccess& settings,
                  std::function<void()> on_save, QWidget* parent = nullptr);

    const std::optional<model::Product>& existing() const { return existing_; }
    ProductForm form() const;
    void set_busy(bool busy);

    QLineEdit* field(const char* name) const;
    QCheckBox* check_box(const char* key) const;
    QPushButton* save_button() const { return save_; }

  private:
    std::optional<model::Product> existing_;
    QPushButton* save_;
    FieldChecks* checks_ = nullptr;
};

}  // namespace kestrova::ui
