#include "ui/login_page.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/version.h"
#include "ui/client_style.h"
#include "ui/logic/client_session.h"
#include "ui/logic/palette.h"
#include "ui/logic/style_sheet.h"

namespace kestrova::ui {

namespace {

constexpr int ENTRY_CHARACTERS = 38;

}  // namespace

LoginPage::LoginPage(const LoginPageValues& values, LoginPageActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("login_page"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QWidget(this);
    outer->addStretch(1);
    outer->addWidget(form, 0, Qt::AlignHCenter);
    outer->addStretch(2);

    auto* column = new QVBoxLayout(form);
    auto* heading = new QLabel(to_qstring(std::string(core::APP_NAME)), form);
    heading->setFont(client_font(LOGIN_HEADING_FONT_SIZE, true));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(18);

    auto* rows = new QGridLayout();
    const int entry_width =
        QFontMetrics(client_font(UI_FONT_SIZE)).horizontalAdvance(QLatin1Char('0')) *
            ENTRY_CHARACTERS +
        12;
    int row = 0;
    for (const auto& field : client_login_visible_fields) {
        auto* label = new QLabel(to_qstring(std::string(field.label)), form);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* edit = new QLineEdit(form);
        edit->setObjectName(to_qstring(std::string(field.key)));
        edit->setFixedWidth(entry_width);
        rows->addWidget(label, row, 0);
        rows->addWidget(edit, row, 1);
        ++row;
        if (field.key == "username") {
            username_ = edit;
        } else {
            password_ = edit;
        }
    }
    username_->setText(to_qstring(values.username));
    password_->setEchoMode(QLineEdit::Password);
    password_->setText(to_qstring(values.password));
    column->addLayout(rows);

    remember_ = new QCheckBox(QStringLiteral("记住账号和密码（固定开票电脑）"), form);
    remember_->setChecked(values.remember);
    column->addWidget(remember_, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout();
    login_button_ = new QPushButton(QStringLiteral("登录"), form);
    set_widget_style(login_button_, styles::PRIMARY_BUTTON);
    register_button_ = new QPushButton(QStringLiteral("申请账号"), form);
    reset_button_ = new QPushButton(QStringLiteral("忘记密码"), form);
    buttons->addStretch(1);
    buttons->addWidget(login_button_);
    buttons->addWidget(register_button_);
    buttons->addWidget(reset_button_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addSpacing(18);

    support_ = new QLabel(to_qstring(values.support_line), form);
    support_->setObjectName(QStringLiteral("login_support_contact"));
    set_widget_style(support_, styles::LOGIN_SUPPORT_LABEL);
    support_->setAlignment(Qt::AlignHCenter);
    column->addWidget(support_);

    const auto call = [](const std::function<void()>& action) {
        return [&action] {
            if (action) {
                action();
            }
        };
    };
    connect(login_button_, &QPushButton::clicked, this, call(actions_.login));
    connect(register_button_, &QPushButton::clicked, this, call(actions_.open_register));
    connect(reset_button_, &QPushButton::clicked, this, call(actions_.open_password_reset));
    connect(password_, &QLineEdit::returnPressed, this, call(actions_.login));
}

std::string LoginPage::username() const { return to_utf8(username_->text()); }
std::string LoginPage::password() const { return to_utf8(password_->text()); }
bool LoginPage::remember() const { return remember_->isChecked(); }
void LoginPage::set_support_line(const std::string& line) { support_->setText(to_qstring(line)); }

}  // namespace kestrova::ui
