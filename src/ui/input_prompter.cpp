#include "ui/input_prompter.h"

#include <QInputDialog>
#include <QLineEdit>

#include "ui/client_style.h"

namespace kestrova::ui {

std::optional<std::string> DialogPrompter::ask_text(QWidget* parent, const std::string& title,
                                                    const std::string& label,
                                                    const std::string& initial) {
    bool accepted = false;
    const QString text = QInputDialog::getText(parent, to_qstring(title), to_qstring(label),
                                               QLineEdit::Normal, to_qstring(initial), &accepted);
    if (!accepted) return std::nullopt;
    return to_utf8(text);
}

std::optional<int> DialogPrompter::ask_integer(QWidget* parent, const std::string& title,
                                               const std::string& label, int initial, int minimum,
                                               int maximum) {
    bool accepted = false;
    const int value = QInputDialog::getInt(parent, to_qstring(title), to_qstring(label), initial,
                                           minimum, maximum, 1, &accepted);
    if (!accepted) return std::nullopt;
    return value;
}

}  // namespace kestrova::ui
