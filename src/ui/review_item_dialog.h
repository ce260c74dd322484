#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QDialog>

#include "ui/logic/request_editor.h"

class QLineEdit;
class QPushButton;

namespace kestrova::ui {

class SettingsAccess;

// "修改商品明细": the six fields of one line of the request editor. What is typed goes into the
// line at once (also when the window is closed without saving); quantity, unit price and amount
// follow each other as they are typed. "保存" settles the line by what was edited last and hands
// it back to the editor.
class ReviewItemDialog final : public QDialog {
  public:
    ReviewItemDialog(std::vector<InvoiceLine>& lines, std::size_t index, SettingsAccess& settings,
                     std::function<void()> on_saved, QWidget* parent);

    QLineEdit* field(const std::string& name) const;
    QPushButton* by_price_button() const { return by_price_; }
    QPushButton* by_amount_button() const { return by_amount_; }
    QPushButton* save_button() const { return save_; }

  private:
    InvoiceLine& line() const { return lines_[index_]; }
    void edited(const std::string& name, const std::string& text);
    // Shows the amounts in the fields (the one being typed in keeps its text) and keeps them in
    // the line.
    void show_amounts(const invoice::LineAmounts& amounts, const std::string& typed_field = {});
    void save();

    std::vector<InvoiceLine>& lines_;
    std::size_t index_;
    std::function<void()> on_saved_;
    ItemRecalculation recalculation_;
    std::map<std::string, QLineEdit*> fields_;
    QPushButton* by_price_;
    QPushButton* by_amount_;
    QPushButton* save_;
};

}  // namespace kestrova::ui
