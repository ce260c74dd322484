#pragma once

#include <functional>
#include <vector>

#include <QDialog>

#include "model/invoice_line.h"
#include "model/product.h"

class QComboBox;
class QLineEdit;

namespace kestrova::store {
class ClientStore;
}

namespace kestrova::ui {

class FieldChecks;
class MessagePresenter;

// "修改商品明细": one line of manual entry, its product chosen from the catalogue. The amount
// follows quantity and unit price as they are typed; "保存" hands the recalculated line over.
class ManualItemEditor final : public QDialog {
  public:
    ManualItemEditor(const model::InvoiceLine& line, std::vector<model::Product> products,
                     store::ClientStore& store, MessagePresenter& messages,
                     std::function<void(model::InvoiceLine)> on_save, QWidget* parent);

    QComboBox* product_box() const { return product_; }
    QLineEdit* field(const char* name) const;
    void save();

  private:
    void product_chosen(int index);
    void amount_follows();

    std::vector<model::Product> products_;
    MessagePresenter& messages_;
    std::function<void(model::InvoiceLine)> on_save_;
    QComboBox* product_ = nullptr;
    QLineEdit* spec_ = nullptr;
    QLineEdit* unit_ = nullptr;
    QLineEdit* quantity_ = nullptr;
    QLineEdit* unit_price_ = nullptr;
    QLineEdit* amount_ = nullptr;
    FieldChecks* checks_ = nullptr;
};

}  // namespace kestrova::ui
