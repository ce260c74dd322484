#pragma once

#include <string>

#include <QDialog>

#include "ui/logic/account_service.h"
#include "ui/logic/client_session.h"

class QLineEdit;
class QPushButton;
class QTimer;

namespace kestrova::ui {

class MessagePresenter;
class SettingsAccess;

// What the account dialogs share: the calls, the message boxes, the geometry settings and the
// endpoint (the login form's service root, no version, no device).
struct AccountDialogContext {
    AccountService& service;
    MessagePresenter& messages;
    SettingsAccess& settings;
    ServiceEndpoint endpoint;
};

// "申请账号": an account application sent for the administrator's review.
class RegisterDialog final : public QDialog {
  public:
    RegisterDialog(AccountDialogContext context, QWidget* parent = nullptr);

    QLineEdit* field(const char* name) const;
    QPushButton* submit_button() const { return submit_; }
    void submit();

  private:
    AccountDialogContext context_;
    QPushButton* submit_;
};

// "找回密码": a code sent to the registered e-mail, then a new password with that code.
class PasswordResetDialog final : public QDialog {
  public:
    PasswordResetDialog(AccountDialogContext context, const std::string& login_account,
                        QWidget* parent = nullptr);

    QLineEdit* field(const char* name) const;
    QPushButton* send_code_button() const { return send_code_; }
    QPushButton* confirm_button() const { return confirm_; }
    void send_code();
    void confirm();
    // One second of the resend countdown passed (driven by the dialog's one-second timer).
    void countdown_tick();

  private:
    void show_countdown();

    AccountDialogContext context_;
    QPushButton* send_code_;
    QPushButton* confirm_;
    QTimer* countdown_timer_;
    ResendCountdown countdown_;
};

}  // namespace kestrova::ui
