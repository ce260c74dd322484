#include "ui/account_dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "api/api_error.h"
#include "core/text.h"
#include "ui/client_style.h"
#include "ui/logic/style_sheet.h"
#include "ui/message_presenter.h"
#include "ui/window_memory.h"

namespace kestrova::ui {

namespace {

QLineEdit* add_row(QWidget* owner, QFormLayout* form, const char* name, const char* label,
                   bool masked) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromUtf8(name));
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
    }
    form->addRow(QString::fromUtf8(label), edit);
    return edit;
}

std::string trimmed_text(const QWidget* owner, const char* name) {
    const auto* edit = owner->findChild<QLineEdit*>(QString::fromUtf8(name));
    return edit == nullptr ? std::string() : core::trim(to_utf8(edit->text()));
}

std::string raw_text(const QWidget* owner, const char* name) {
    const auto* edit = owner->findChild<QLineEdit*>(QString::fromUtf8(name));
    return edit == nullptr ? std::string() : to_utf8(edit->text());
}

QLabel* hint_label(QWidget* owner, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), owner);
    label->setWordWrap(true);
    set_widget_style(label, styles::MUTED_LABEL);
    return label;
}

}  // namespace

RegisterDialog::RegisterDialog(AccountDialogContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
    setWindowTitle(QStringLiteral("申请账号"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    add_row(this, form, "username", "登录账号", false);
    add_row(this, form, "password", "登录密码", true);
    add_row(this, form, "password_confirm", "确认密码", true);
    add_row(this, form, "phone", "手机号", false);
    add_row(this, form, "email", "邮箱", false);
    layout->addLayout(form);
    layout->addWidget(hint_label(this, "手机号和邮箱至少填写一个，用于账号审核和密码找回。"));
    layout->addStretch(1);
    submit_ = new QPushButton(QStringLiteral("提交申请"), this);
    set_widget_style(submit_, styles::PRIMARY_BUTTON);
    layout->addWidget(submit_, 0, Qt::AlignRight);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    bind_window_geometry_persistence(this, context_.settings, "dialog.register", "440x380", 420,
                                     360);
}

QLineEdit* RegisterDialog::field(const char* name) const {
    return findChild<QLineEdit*>(QString::fromUtf8(name));
}

void RegisterDialog::submit() {
    RegisterPayload payload;
    try {
        // Every field trimmed, the passwords too: an application's passwords are typed once and
        // checked by the service.
        payload =
            build_register_payload({trimmed_text(this, "username"), trimmed_text(this, "password"),
                                    trimmed_text(this, "password_confirm"),
                                    trimmed_text(this, "phone"), trimmed_text(this, "email")});
    } catch (const ValidationError& error) {
        context_.messages.warning(this, "缺少信息", error.what());
        return;
    }
    try {
        const WaitCursor wait;
        context_.service.register_account(context_.endpoint, payload);
    } catch (const api::MerchantClientApiError& error) {
        context_.messages.error(this, "申请失败", error.what());
        return;
    }
    context_.messages.information(this, "申请已提交", "账号已提交，等待管理员审核后即可登录。");
    accept();
}

PasswordResetDialog::PasswordResetDialog(AccountDialogContext context,
                                         const std::string& login_account, QWidget* parent)
    : QDialog(parent), context_(std::move(context)), countdown_timer_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("找回密码"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    add_row(this, form, "email", "注册邮箱", false)
        ->setText(to_qstring(password_reset_initial_email(login_account)));
    add_row(this, form, "code", "验证码", false);
    send_code_ = new QPushButton(QStringLiteral("发送验证码"), this);
    form->addRow(QString(), send_code_);
    add_row(this, form, "new_password", "新密码", true);
    add_row(this, form, "new_password_confirm", "确认新密码", true);
    layout->addLayout(form);
    layout->addWidget(hint_label(this, "验证码将发送到已绑定的注册邮箱，10分钟内有效。"));
    layout->addStretch(1);
    confirm_ = new QPushButton(QStringLiteral("确认修改密码"), this);
    set_widget_style(confirm_, styles::PRIMARY_BUTTON);
    layout->addWidget(confirm_, 0, Qt::AlignRight);

    countdown_timer_->setInterval(1000);
    connect(countdown_timer_, &QTimer::timeout, this, [this] { countdown_tick(); });
    connect(send_code_, &QPushButton::clicked, this, [this] { send_code(); });
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
    bind_window_geometry_persistence(this, context_.settings, "dialog.password_reset", "440x340",
                                     420, 320);
}

QLineEdit* PasswordResetDialog::field(const char* name) const {
    return findChild<QLineEdit*>(QString::fromUtf8(name));
}

void PasswordResetDialog::send_code() {
    if (countdown_.running()) {
        return;
    }
    std::string email;
    try {
        email = normalize_register_email(raw_text(this, "email"));
    } catch (const ValidationError& error) {
        context_.messages.warning(this, "邮箱不正确", error.what());
        return;
    }
    if (email.empty()) {
        context_.messages.warning(this, "缺少邮箱", "请输入注册邮箱。");
        return;
    }
    try {
        const WaitCursor wait;
        context_.service.request_password_reset_code(context_.endpoint, email);
    } catch (const api::MerchantClientApiError& error) {
        context_.messages.error(this, "发送失败", error.what());
        return;
    }
    countdown_.start(PASSWORD_RESET_RESEND_SECONDS);
    show_countdown();
    countdown_timer_->start();
    context_.messages.information(this, "验证码已发送",
                                  "如果该邮箱已绑定可用账号，验证码将发送到邮箱。");
}

void PasswordResetDialog::countdown_tick() {
    if (!countdown_.tick()) {
        countdown_timer_->stop();
    }
    show_countdown();
}

void PasswordResetDialog::show_countdown() {
    send_code_->setText(to_qstring(countdown_.button_text()));
    send_code_->setEnabled(!countdown_.running());
}

void PasswordResetDialog::confirm() {
    PasswordResetConfirmPayload payload;
    try {
        payload = build_password_reset_confirm_payload(
            {raw_text(this, "email"), raw_text(this, "code"), raw_text(this, "new_password"),
             raw_text(this, "new_password_confirm")});
    } catch (const ValidationError& error) {
        context_.messages.warning(this, "信息不完整", error.what());
        return;
    }
    try {
        const WaitCursor wait;
        context_.service.confirm_password_reset_code(context_.endpoint, payload);
    } catch (const api::MerchantClientApiError& error) {
        context_.messages.error(this, "重置失败", error.what());
        return;
    }
    context_.messages.information(this, "已重置", "密码已重置，请使用新密码登录。");
    accept();
}

}  // namespace kestrova::ui
