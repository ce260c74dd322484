#pragma once

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace kestrova::ui {

// The modal questions of the settings section behind one seam, so that tests answer them.
class SettingsPrompts {
  public:
    virtual ~SettingsPrompts() = default;
    // A one-line text prompt; nothing when cancelled.
    virtual std::optional<std::string> ask_text(QWidget* parent, const std::string& title,
                                                const std::string& label) = 0;
    // A yes/no question; true for yes.
    virtual bool ask_yes_no(QWidget* parent, const std::string& title, const std::string& text) = 0;
    // A save-file dialog for one file type (filter in the dialog's form, "PNG图片 (*.png)"), with
    // the default suffix ("png") added when the name has none; nothing when cancelled.
    virtual std::optional<std::filesystem::path> choose_save_file(
        QWidget* parent, const std::string& title, const std::string& initial_name,
        const std::string& filter, const std::string& default_suffix) = 0;
};

// Standard Qt dialogs.
class DialogSettingsPrompts final : public SettingsPrompts {
  public:
    std::optional<std::string> ask_text(QWidget* parent, const std::string& title,
                                        const std::string& label) override;
    bool ask_yes_no(QWidget* parent, const std::string& title, const std::string& text) override;
    std::optional<std::filesystem::path> choose_save_file(
        QWidget* parent, const std::string& title, const std::string& initial_name,
        const std::string& filter, const std::string& default_suffix) override;
};

}  // namespace kestrova::ui
