#include "ui/email_settings_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text.h"
#include "invoice/value_rules.h"
#include "ui/client_style.h"
#include "ui/field_checks.h"
#include "ui/logic/style_sheet.h"
#include "ui/message_presenter.h"
#include "ui/settings_prompts.h"
#include "ui/settings_widgets.h"

namespace kestrova::ui {

namespace {

constexpr int FIELD_CHARS = 46;
constexpr int PROVIDER_CHARS = 24;
constexpr const char* FIELD_NAMES[] = {"email_smtp_server", "email_smtp_port", "email_address",
                                       "email_password"};

}  // namespace

EmailSettingsFrame::EmailSettingsFrame(const SettingsContext& context, QWidget* parent)
    : QGroupBox(QStringLiteral("邮箱设置"), parent),
      context_(context),
      calls_(context.run_in_background) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("新设备需要重新输入邮箱授权码，授权码不会自动从服务器导入。"), this);
    set_widget_style(note, styles::MUTED_LABEL);
    layout->addWidget(note);

    auto* form = new QFormLayout();
    provider_ = new QComboBox(this);
    provider_->setObjectName(QStringLiteral("email_provider"));
    set_width_in_chars(provider_, PROVIDER_CHARS);
    for (const std::string& choice : email_provider_choices())
        provider_->addItem(to_qstring(choice));
    form->addRow(form_label(this, "邮箱服务商", false), provider_);
    add_entry_row(this, form, "email_smtp_server", "SMTP服务器", FIELD_CHARS);
    add_entry_row(this, form, "email_smtp_port", "SMTP端口", FIELD_CHARS);
    add_entry_row(this, form, "email_address", "邮箱地址", FIELD_CHARS);
    add_entry_row(this, form, "email_password", "邮箱密码/授权码", FIELD_CHARS, true);
    layout->addLayout(form);
    fallback_ = new QCheckBox(QStringLiteral("自有邮箱失败时改用官方代发"), this);
    fallback_->setObjectName(QStringLiteral("official_fallback"));
    layout->addWidget(fallback_);

    auto* buttons = new QHBoxLayout();
    save_ = new QPushButton(QStringLiteral("保存邮箱设置"), this);
    save_->setObjectName(QStringLiteral("save_email"));
    set_widget_style(save_, styles::PRIMARY_BUTTON);
    test_ = new QPushButton(QStringLiteral("检测邮箱设置"), this);
    test_->setObjectName(QStringLiteral("test_email"));
    buttons->addWidget(save_);
    buttons->addWidget(test_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Only a choice of the user (or of the program, below) applies a provider; filling the list
    // does not.
    connect(provider_, &QComboBox::textActivated, this,
            [this](const QString& choice) { apply_choice(to_utf8(choice)); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(test_, &QPushButton::clicked, this, [this] { test(); });
    checks_ = new FieldChecks(this);
    checks_->check(field("email_smtp_port"),
                   [](std::string_view text) { return invoice::smtp_port_error(text); });
    checks_->check(field("email_address"), [](std::string_view text) {
        return invoice::email_error(text, true, "邮箱地址");
    });
    checks_->guard({save_});
    load_from_store();
}

QLineEdit* EmailSettingsFrame::field(const char* name) const {
    return findChild<QLineEdit*>(QString::fromUtf8(name));
}

void EmailSettingsFrame::load_from_store() {
    const std::string shown =
        email_provider_display(context_.store.load_email_config().email_provider);
    const QString text = to_qstring(shown);
    if (provider_->findText(text) < 0) {
        // A provider the service knows and the presets do not: shown as it is.
        provider_->addItem(text);
    }
    provider_->setCurrentText(text);
    fallback_->setChecked(context_.store.get_setting(store::EMAIL_OFFICIAL_FALLBACK_KEY) == "1");
    apply_choice(shown);
}

void EmailSettingsFrame::apply_choice(const std::string& choice) {
    show_fields(email_fields_for_choice(choice, [this](const std::string& provider) {
        return context_.store.load_email_profile(provider);
    }));
}

EmailFormFields EmailSettingsFrame::fields() const {
    return {entry_text(field("email_smtp_server")), entry_text(field("email_smtp_port")),
            entry_text(field("email_address")), entry_text(field("email_password")), true};
}

void EmailSettingsFrame::show_fields(const EmailFormFields& fields) {
    const std::string values[] = {fields.smtp_server, fields.smtp_port, fields.email_address,
                                  fields.email_password};
    for (std::size_t index = 0; index < std::size(FIELD_NAMES); ++index) {
        QLineEdit* entry = field(FIELD_NAMES[index]);
        entry->setText(to_qstring(values[index]));
        entry->setEnabled(fields.enabled);
    }
    // Only an own mailbox can fail over to the official one.
    fallback_->setEnabled(fields.enabled);
    if (checks_ != nullptr) checks_->refresh();
}

void EmailSettingsFrame::save() {
    const model::EmailConfig config =
        email_config_from_form(to_utf8(provider_->currentText()), fields());
    try {
        // The store encrypts the code, keeps the stored one when the field is empty, and flags
        // the configuration (never the code) for upload.
        context_.store.save_email_config(config.email_provider, config.email_address,
                                         config.email_password, config.email_smtp_server,
                                         config.email_smtp_port, true);
        context_.store.set_setting(store::EMAIL_OFFICIAL_FALLBACK_KEY,
                                   fallback_->isChecked() ? "1" : "0");
    } catch (const std::exception& error) {
        context_.messages.error(this, "保存失败", error.what());
        return;
    }
    context_.messages.information(this, "已保存", "邮箱设置已保存到本地");
}

void EmailSettingsFrame::test() {
    const model::EmailConfig config =
        email_config_from_form(to_utf8(provider_->currentText()), fields());
    if (config.is_official()) {
        test_->setEnabled(false);
        calls_.run<model::OfficialEmailQuota>(
            "official mailbox check",
            context_.service_job([](const api::MerchantClientApi& api, const store::ClientStore&) {
                return api.official_email_quota();
            }),
            [this](const CallOutcome<model::OfficialEmailQuota>& outcome) {
                test_->setEnabled(true);
                if (!outcome.ok()) {
                    context_.messages.error(this, "检测失败", outcome.error);
                    return;
                }
                show_check(official_mailbox_check(*outcome.value));
            });
        return;
    }
    const auto recipient = context_.prompts.ask_text(this, "检测邮箱设置", "测试收件邮箱：");
    if (!recipient || core::trim(*recipient).empty()) return;
    test_->setEnabled(false);
    calls_.run<MailboxCheckOutcome>(
        "test mail",
        [config, recipient = *recipient, send = context_.send_test_email] {
            return own_mailbox_check(config, recipient, send);
        },
        [this](const CallOutcome<MailboxCheckOutcome>& outcome) {
            test_->setEnabled(true);
            if (!outcome.ok()) {
                context_.messages.error(this, "检测失败", "检测异常: " + outcome.error);
                return;
            }
            show_check(*outcome.value);
        });
}

void EmailSettingsFrame::show_check(const MailboxCheckOutcome& outcome) {
    if (outcome.passed) {
        context_.messages.information(this, outcome.title, outcome.message);
    } else {
        context_.messages.error(this, outcome.title, outcome.message);
    }
}

}  // namespace kestrova::ui
