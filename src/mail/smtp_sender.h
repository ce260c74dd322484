#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/clock.h"
#include "mail/email_config.h"
#include "mail/smtp_transport.h"

namespace kestrova::mail {

inline constexpr int SEND_ATTEMPTS = 3;
inline constexpr std::chrono::milliseconds RETRY_PAUSE{std::chrono::seconds(5)};
inline constexpr std::string_view TEST_MAIL_SUBJECT = "Kestrova邮箱配置测试";
inline constexpr std::string_view TEST_MAIL_BODY = "这是一封 Kestrova 客户端邮箱配置测试邮件。";

// The outcome of a send, with the message shown to the user (never the authorisation code).
struct SendResult {
    bool sent = false;
    std::string message;
};

// One attempt of the invoice mail: sent, refused before any connection (the message says why),
// or failed in the exchange (its kind and the server's or the library's text).
struct MailAttempt {
    enum class Outcome { sent, refused, failed };
    Outcome outcome = Outcome::failed;
    SmtpFailureKind kind = SmtpFailureKind::other;
    std::string text;
};

// The invoice mail and the test mail. Each call is blocking and keeps no state between calls, so
// worker threads may send at the same time; it never throws.
class SmtpSender {
  public:
    SmtpSender(SmtpTransport& transport, core::Clock& clock);

    // The PDF to the recipient, up to SEND_ATTEMPTS times with RETRY_PAUSE between attempts. An
    // empty subject becomes the PDF's base name without extension, an empty body a short note
    // naming the file.
    SendResult send_email(const std::string& recipient, const std::filesystem::path& pdf_path,
                          const SmtpParameters& parameters, const std::string& subject = {},
                          const std::string& body = {}) const;

    // One attempt of the invoice mail, with the Message-ID the caller keeps for this mail (every
    // attempt of one delivery carries the same one). No pause, no retry: the caller decides.
    MailAttempt attempt_email(const std::string& recipient, const std::filesystem::path& pdf_path,
                              const SmtpParameters& parameters, const std::string& subject,
                              const std::string& body, const std::string& message_id) const;

    // One plain test mail, one attempt.
    SendResult send_test_email(const std::string& recipient,
                               const SmtpParameters& parameters) const;

    struct Failure {
        SmtpFailureKind kind;
        std::string text;
    };

  private:
    std::optional<Failure> deliver_invoice(const std::string& recipient,
                                           const std::filesystem::path& pdf_path,
                                           const SmtpParameters& parameters,
                                           const std::string& subject, const std::string& body,
                                           const std::string& message_id) const;

    SmtpTransport& transport_;
    core::Clock& clock_;
};

}  // namespace kestrova::mail
