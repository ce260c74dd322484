#pragma once

#include <stdexcept>
#include <string>

#include "model/email_config.h"

namespace kestrova::mail {

inline constexpr int DEFAULT_SMTP_PORT = 465;

// What one SMTP connection needs. The sender address is also the login name; the password is the
// mailbox's authorisation code and never reaches a log line or a message.
struct SmtpParameters {
    std::string server;
    int port = DEFAULT_SMTP_PORT;
    std::string sender;
    std::string password;
    // true: TLS from the first byte; false: plain connection that must be upgraded with STARTTLS.
    bool use_ssl = true;
};

// A configuration that cannot become SMTP parameters (a port that is not a number). Its message is
// fit to show the user.
class MailConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Every caller derives the parameters this way: port 465 when empty, implicit TLS unless
// email_use_ssl is "0". Throws MailConfigError for a port that is not a whole number in 1..65535.
SmtpParameters smtp_parameters_from_config(const model::EmailConfig& config);

}  // namespace kestrova::mail
