#include "ui/logic/email_settings.h"

#include <exception>

#include <fmt/format.h>

#include "core/text.h"

namespace kestrova::ui {

namespace {

const EmailProviderPreset* preset_of(const std::string& choice) {
    for (const EmailProviderPreset& preset : EMAIL_PROVIDER_PRESETS) {
        if (choice == preset.choice || choice == preset.provider) return &preset;
    }
    return nullptr;
}

bool is_official_choice(const std::string& choice) {
    const std::string trimmed = core::trim(choice);
    return trimmed.empty() || trimmed == OFFICIAL_EMAIL_CHOICE ||
           trimmed == model::OFFICIAL_EMAIL_PROVIDER;
}

}  // namespace

std::vector<std::string> email_provider_choices() {
    std::vector<std::string> choices;
    for (const EmailProviderPreset& preset : EMAIL_PROVIDER_PRESETS)
        choices.emplace_back(preset.choice);
    return choices;
}

std::string email_provider_display(const std::string& stored_provider) {
    return is_official_choice(stored_provider) ? std::string(OFFICIAL_EMAIL_CHOICE)
                                               : stored_provider;
}

EmailFormFields email_fields_for_choice(const std::string& choice,
                                        const EmailProfileLoader& load_profile) {
    if (is_official_choice(choice)) return {{}, {}, {}, {}, false};
    const std::string provider = core::trim(choice);
    const model::EmailConfig profile = load_profile(provider);
    EmailFormFields fields{profile.email_smtp_server, profile.email_smtp_port,
                           profile.email_address, profile.email_password, true};
    const EmailProviderPreset* preset = preset_of(provider);
    if (preset != nullptr && provider != CUSTOM_EMAIL_PROVIDER) {
        // A public mailbox's server is the provider's, whatever its profile kept.
        fields.smtp_server = preset->smtp_server;
        fields.smtp_port = preset->smtp_port;
    }
    return fields;
}

model::EmailConfig email_config_from_form(const std::string& choice,
                                          const EmailFormFields& fields) {
    model::EmailConfig config;
    config.email_use_ssl = "1";
    if (is_official_choice(choice)) {
        config.email_provider = model::OFFICIAL_EMAIL_PROVIDER;
        return config;
    }
    config.email_provider = core::trim(choice);
    config.email_address = core::trim(fields.email_address);
    config.email_password = fields.email_password;
    config.email_smtp_server = core::trim(fields.smtp_server);
    config.email_smtp_port = core::trim(fields.smtp_port);
    return config;
}

MailboxCheckOutcome official_mailbox_check(const model::OfficialEmailQuota& quota) {
    return {true, OFFICIAL_EMAIL_CHOICE,
            fmt::format("官方邮件代发可用，剩余 {} 封。", quota.remaining_count.value_or(0))};
}

MailboxCheckOutcome own_mailbox_check(const model::EmailConfig& config,
                                      const std::string& recipient, const TestMailSender& send) {
    mail::SendResult result;
    try {
        result = send(core::trim(recipient), mail::smtp_parameters_from_config(config));
    } catch (const std::exception& error) {
        return {false, "检测失败", std::string("检测异常: ") + error.what()};
    }
    return {result.sent, result.sent ? "检测成功" : "检测失败", result.message};
}

}  // namespace kestrova::ui
