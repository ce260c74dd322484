#include "ui/settings_prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "core/paths.h"
#include "ui/client_style.h"

namespace kestrova::ui {

std::optional<std::string> DialogSettingsPrompts::ask_text(QWidget* parent,
                                                           const std::string& title,
                                                           const std::string& label) {
    bool accepted = false;
    const QString answer = QInputDialog::getText(parent, to_qstring(title), to_qstring(label),
                                                 QLineEdit::Normal, QString(), &accepted);
    if (!accepted) return std::nullopt;
    return to_utf8(answer);
}

bool DialogSettingsPrompts::ask_yes_no(QWidget* parent, const std::string& title,
                                       const std::string& text) {
    return QMessageBox::question(parent, to_qstring(title), to_qstring(text),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::filesystem::path> DialogSettingsPrompts::choose_save_file(
    QWidget* parent, const std::string& title, const std::string& initial_name,
    const std::string& filter, const std::string& default_suffix) {
    QFileDialog dialog(parent, to_qstring(title), QString(), to_qstring(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(to_qstring(default_suffix));
    dialog.selectFile(to_qstring(initial_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return core::path_from_utf8(to_utf8(dialog.selectedFiles().front()));
}

}  // namespace kestrova::ui
