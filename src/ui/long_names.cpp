#include "ui/long_names.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include "ui/client_style.h"
#include "ui/logic/shown_text.h"

namespace kestrova::ui {
namespace {

// Enough for the longest name a page shows in full.
constexpr int NARROW_BOX_CHARS = 24;

QString tip_of(const std::string& name, const std::string& shown) {
    return shown == name ? QString() : to_qstring(name);
}

}  // namespace

void show_name(QAbstractButton* button, const std::string& name) {
    const std::string shown = elided_text(name);
    button->setText(to_qstring(shown));
    button->setToolTip(tip_of(name, shown));
}

void show_name(QLabel* label, const std::string& name) {
    const std::string shown = elided_text(name);
    label->setText(to_qstring(shown));
    label->setToolTip(tip_of(name, shown));
}

void keep_names_narrow(QComboBox* box) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(NARROW_BOX_CHARS);
    for (int index = 0; index < box->count(); ++index) {
        box->setItemData(index, box->itemText(index), Qt::ToolTipRole);
    }
}

}  // namespace kestrova::ui
