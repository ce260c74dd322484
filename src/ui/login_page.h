#pragma once

#include <functional>
#include <string>

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova::ui {

struct LoginPageValues {
    std::string username;
    std::string password;
    bool remember = true;
    std::string support_line;
};

struct LoginPageActions {
    std::function<void()> login;
    std::function<void()> open_register;
    std::function<void()> open_password_reset;
};

// The centred login form: heading, account and password rows, the remember check box, the three
// buttons and the support contact line.
class LoginPage final : public QWidget {
  public:
    LoginPage(const LoginPageValues& values, LoginPageActions actions, QWidget* parent = nullptr);

    std::string username() const;
    std::string password() const;
    bool remember() const;
    void set_support_line(const std::string& line);

    QLineEdit* username_edit() const { return username_; }
    QLineEdit* password_edit() const { return password_; }
    QCheckBox* remember_box() const { return remember_; }
    QPushButton* login_button() const { return login_button_; }
    QPushButton* register_button() const { return register_button_; }
    QPushButton* reset_button() const { return reset_button_; }
    QLabel* support_label() const { return support_; }

  private:
    LoginPageActions actions_;
    QLineEdit* username_;
    QLineEdit* password_;
    QCheckBox* remember_;
    QPushButton* login_button_;
    QPushButton* register_button_;
    QPushButton* reset_button_;
    QLabel* support_;
};

}  // namespace kestrova::ui
