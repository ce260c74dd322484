#pragma once

#include <map>
#include <string>

#include <QDialog>

#include "model/invoice_line.h"
#include "ui/logic/task_editor.h"

class QLineEdit;
class QPushButton;

namespace kestrova::ui {

class SettingsAccess;

// "修改商品明细": one entry per column of the task editor's item table. A typed positive quantity
// and unit price give the amount; a typed positive amount gives the unit price.
class TaskItemDialog final : public QDialog {
  public:
    TaskItemDialog(const model::InvoiceLine& line, SettingsAccess& settings,
                   QWidget* parent = nullptr);

    // The line as saved ("保存" recalculates it by the last source).
    const model::InvoiceLine& line() const { return line_; }
    AmountSource last_source() const { return last_; }

    QLineEdit* field(const std::string& key) const { return fields_.at(key); }
    QPushButton* amount_button() const { return amount_button_; }
    QPushButton* price_button() const { return price_button_; }
    QPushButton* save_button() const { return save_button_; }

  private:
    void compute_amount();
    void compute_unit_price();
    void save();
    std::string text(const std::string& key) const;

    model::InvoiceLine line_;
    AmountSource last_ = AmountSource::price;
    std::map<std::string, QLineEdit*> fields_;
    QPushButton* amount_button_ = nullptr;
    QPushButton* price_button_ = nullptr;
    QPushButton* save_button_ = nullptr;
};

}  // namespace kestrova::ui
