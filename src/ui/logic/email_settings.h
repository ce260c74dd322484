#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mail/email_config.h"
#include "mail/smtp_sender.h"
#include "model/email_config.h"
#include "model/official_email_quota.h"

// The e-mail settings frame: provider presets, what choosing a provider shows, what saving keeps
// and what the test sends. The authorisation code stays on this computer: it is kept by the store
// and is never part of anything sent to the service.
namespace kestrova::ui {

inline constexpr const char* OFFICIAL_EMAIL_CHOICE = "官方邮件代发";
inline constexpr const char* CUSTOM_EMAIL_PROVIDER = "自定义";

// One entry of the provider drop-down: the stored provider value and, for the public mailboxes,
// their SMTP server and port (TLS from the first byte).
struct EmailProviderPreset {
    const char* choice;
    const char* provider;
    const char* smtp_server;
    const char* smtp_port;
};

inline constexpr EmailProviderPreset EMAIL_PROVIDER_PRESETS[] = {
    {OFFICIAL_EMAIL_CHOICE, model::OFFICIAL_EMAIL_PROVIDER, "", ""},
    {"126", "126", "smtp.126.com", "465"},
    {"163", "163", "smtp.163.com", "465"},
    {"qq", "qq", "smtp.qq.com", "465"},
    {CUSTOM_EMAIL_PROVIDER, CUSTOM_EMAIL_PROVIDER, "", ""},
};

// The drop-down's entries, in order.
std::vector<std::string> email_provider_choices();

// The four fields of the frame and whether they can be edited.
struct EmailFormFields {
    std::string smtp_server;
    std::string smtp_port;
    std::string email_address;
    std::string email_password;
    bool enabled = true;
};

// The stored provider as the drop-down shows it: "官方邮件代发" for the official mailbox (and for
// none), any other value unchanged.
std::string email_provider_display(const std::string& stored_provider);

// What the four fields show after a provider is chosen (or loaded): the official mailbox empties
// and locks them; a public mailbox shows its preset server and port with the address and code of
// its saved profile; "自定义" and any other provider show everything of their saved profile.
using EmailProfileLoader = std::function<model::EmailConfig(const std::string& provider)>;
EmailFormFields email_fields_for_choice(const std::string& choice,
                                        const EmailProfileLoader& load_profile);

// The configuration the form holds, as "保存邮箱设置" saves it and "检测邮箱设置" tests it: the
// provider trimmed ("官方邮件代发" stored as "official", with every other field empty); address,
// server and port trimmed, the code exactly as typed; TLS always on.
model::EmailConfig email_config_from_form(const std::string& choice, const EmailFormFields& fields);

// What a mailbox check shows: a title and a text.
struct MailboxCheckOutcome {
    bool passed = false;
    std::string title;
    std::string message;
};

// The official mailbox's check: "官方邮件代发可用，剩余 {n} 封。" (0 when the service gives none).
MailboxCheckOutcome official_mailbox_check(const model::OfficialEmailQuota& quota);

// The own mailbox's check: the test mail to the recipient (trimmed) with the SMTP parameters of
// the configuration. A configuration that cannot become parameters (a port that is not a number)
// and any other unexpected failure give "检测异常: {text}"; the sender's answer gives "检测成功" or
// "检测失败" with its message.
using TestMailSender =
    std::function<mail::SendResult(const std::string& recipient, const mail::SmtpParameters&)>;
MailboxCheckOutcome own_mailbox_check(const model::EmailConfig& config,
                                      const std::string& recipient, const TestMailSender& send);

}  // namespace kestrova::ui
