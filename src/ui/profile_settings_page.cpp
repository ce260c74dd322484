#include "ui/profile_settings_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/client_style.h"
#include "ui/logic/account_forms.h"
#include "ui/logic/style_sheet.h"
#include "ui/message_presenter.h"
#include "ui/settings_widgets.h"

namespace kestrova::ui {

namespace {

constexpr int FIELD_CHARS = 36;
constexpr const char* PASSWORD_FIELDS[] = {"old_password", "new_password", "new_password_confirm"};

}  // namespace

ProfileSettingsPage::ProfileSettingsPage(
    const SettingsContext& context, std::function<void(const std::string&)> on_password_changed,
    QWidget* parent)
    : QWidget(parent),
      context_(context),
      on_password_changed_(std::move(on_password_changed)),
      calls_(context.run_in_background) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SETTINGS_FRAME_SPACING);
    auto* title = new QLabel(QStringLiteral("资料/密码"), this);
    title->setFont(client_font(14, true));
    layout->addWidget(title);

    auto* profile = new QGroupBox(QStringLiteral("账号资料"), this);
    auto* profile_layout = new QVBoxLayout(profile);
    auto* profile_form = new QFormLayout();
    add_entry_row(profile, profile_form, "username", "登录账号", FIELD_CHARS)->setReadOnly(true);
    add_entry_row(profile, profile_form, "phone", "手机号", FIELD_CHARS);
    add_entry_row(profile, profile_form, "email", "邮箱", FIELD_CHARS);
    profile_layout->addLayout(profile_form);
    auto* note =
        new QLabel(QStringLiteral("手机号和邮箱至少保留一个，用于账号通知和密码找回。"), profile);
    set_widget_style(note, styles::MUTED_LABEL);
    profile_layout->addWidget(note);
    auto* profile_buttons = new QHBoxLayout();
    refresh_ = add_row_button(profile, profile_buttons, "refresh_profile", "刷新资料");
    save_ = add_row_button(profile, profile_buttons, "save_profile", "保存资料");
    set_widget_style(save_, styles::PRIMARY_BUTTON);
    profile_buttons->addStretch(1);
    profile_layout->addLayout(profile_buttons);
    layout->addWidget(profile);

    auto* password = new QGroupBox(QStringLiteral("修改密码"), this);
    auto* password_layout = new QVBoxLayout(password);
    auto* password_form = new QFormLayout();
    add_entry_row(password, password_form, "old_password", "当前密码", FIELD_CHARS, true);
    add_entry_row(password, password_form, "new_password", "新密码", FIELD_CHARS, true);
    add_entry_row(password, password_form, "new_password_confirm", "确认新密码", FIELD_CHARS, true);
    password_layout->addLayout(password_form);
    auto* password_buttons = new QHBoxLayout();
    change_ = add_row_button(password, password_buttons, "change_password", "修改密码");
    set_widget_style(change_, styles::PRIMARY_BUTTON);
    password_buttons->addStretch(1);
    password_layout->addLayout(password_buttons);
    layout->addWidget(password);
    layout->addStretch(1);

    connect(refresh_, &QPushButton::clicked, this, [this] { fetch_account_profile(false); });
    connect(save_, &QPushButton::clicked, this, [this] { save_profile(); });
    connect(change_, &QPushButton::clicked, this, [this] { change_password(); });
}

QLineEdit* ProfileSettingsPage::field(const char* name) const {
    return findChild<QLineEdit*>(QString::fromUtf8(name));
}

void ProfileSettingsPage::show_profile(const api::AccountProfile& profile) {
    if (!profile.username.empty()) field("username")->setText(to_qstring(profile.username));
    field("phone")->setText(to_qstring(profile.phone));
    field("email")->setText(to_qstring(profile.email));
}

void ProfileSettingsPage::fetch_account_profile(bool silent) {
    calls_.run<api::AccountProfile>(
        "profile fetch",
        context_.service_job([](const api::MerchantClientApi& api, const store::ClientStore&) {
            return api.fetch_account_profile();
        }),
        [this, silent](const CallOutcome<api::AccountProfile>& outcome) {
            if (outcome.ok()) show_profile(*outcome.value);
            if (silent) return;
            if (outcome.ok()) {
                context_.messages.information(this, "已刷新", "账号资料已刷新。");
            } else {
                context_.messages.error(this, "同步失败", outcome.error);
            }
        });
}

void ProfileSettingsPage::save_profile() {
    ContactDetails contact;
    try {
        contact = normalize_contact_details(entry_text(field("phone")), entry_text(field("email")));
    } catch (const ValidationError& error) {
        context_.messages.warning(this, "资料不完整", error.what());
        return;
    }
    save_->setEnabled(false);
    calls_.run<api::AccountProfile>(
        "profile save",
        context_.service_job(
            [contact](const api::MerchantClientApi& api, const store::ClientStore&) {
                return api.save_account_profile(contact.phone, contact.email);
            }),
        [this](const CallOutcome<api::AccountProfile>& outcome) {
            save_->setEnabled(true);
            if (!outcome.ok()) {
                context_.messages.error(this, "保存失败", outcome.error);
                return;
            }
            show_profile(*outcome.value);
            context_.messages.information(this, "已保存", "账号资料已更新。");
        });
}

void ProfileSettingsPage::change_password() {
    PasswordChangePayload payload;
    try {
        payload = build_password_change_payload(entry_text(field("old_password")),
                                                entry_text(field("new_password")),
                                                entry_text(field("new_password_confirm")));
    } catch (const ValidationError& error) {
        context_.messages.warning(this, "密码不完整", error.what());
        return;
    }
    change_->setEnabled(false);
    calls_.run<Done>("password change",
                     context_.service_job(
                         [payload](const api::MerchantClientApi& api, const store::ClientStore&) {
                             api.change_password(payload.old_password, payload.new_password,
                                                 payload.new_password_confirm);
                             return Done{};
                         }),
                     [this, new_password = payload.new_password](const CallOutcome<Done>& outcome) {
                         change_->setEnabled(true);
                         if (!outcome.ok()) {
                             context_.messages.error(this, "修改失败", outcome.error);
                             return;
                         }
                         // The main window ends the login (the workers stop, the saved password
                         // goes) and replaces the shell, this page included, by the login page.
                         QPointer<QWidget> main_window = window();
                         on_password_changed_(new_password);
                         for (const char* name : PASSWORD_FIELDS) field(name)->clear();
                         context_.messages.information(main_window, "已修改",
                                                       "密码已修改，请使用新密码重新登录。");
                     });
}

}  // namespace kestrova::ui
