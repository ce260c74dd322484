#pragma once

#include <string>

class QAbstractButton;
class QComboBox;
class QLabel;

// Names of any length (a subject, a product, a buyer) in the widgets that would otherwise grow
// with them and push a page or a dialog off the screen: shown cut short, whole in the tip.
namespace kestrova::ui {

void show_name(QAbstractButton* button, const std::string& name);
void show_name(QLabel* label, const std::string& name);

// The drop-down keeps its width whatever its entries hold; each entry's tip holds its whole
// text. Called again after the entries change.
void keep_names_narrow(QComboBox* box);

}  // namespace kestrova::ui
