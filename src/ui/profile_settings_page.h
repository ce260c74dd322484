#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "ui/background_calls.h"
#include "ui/settings_context.h"

class QLineEdit;
class QPushButton;

namespace kestrova::ui {

// "资料/密码": the account's phone and e-mail, and the password change, which ends the login.
class ProfileSettingsPage final : public QWidget {
  public:
    ProfileSettingsPage(const SettingsContext& context,
                        std::function<void(const std::string&)> on_password_changed,
                        QWidget* parent = nullptr);

    // A silent fetch shows nothing, not even a failure.
    void fetch_account_profile(bool silent);
    void save_profile();
    void change_password();

    QLineEdit* field(const char* name) const;
    QPushButton* refresh_button() const { return refresh_; }
    QPushButton* save_button() const { return save_; }
    QPushButton* change_password_button() const { return change_; }

  private:
    void show_profile(const api::AccountProfile& profile);

    const SettingsContext& context_;
    std::function<void(const std::string&)> on_password_changed_;
    BackgroundCalls calls_;
    QPushButton* refresh_;
    QPushButton* save_;
    QPushButton* change_;
};

}  // namespace kestrova::ui
