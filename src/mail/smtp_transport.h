#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "mail/email_config.h"

namespace kestrova::mail {

// How a delivery failed, for the user's message: the mailbox refused the login, the server
// answered with an SMTP error, or anything else (connection, TLS, time-out, file).
enum class SmtpFailureKind { authentication, protocol, other };

// A failed delivery. The text never contains the authorisation code.
class SmtpFailure : public std::runtime_error {
  public:
    SmtpFailure(SmtpFailureKind kind, const std::string& text)
        : std::runtime_error(text), kind_(kind) {}
    SmtpFailureKind kind() const { return kind_; }

  private:
    SmtpFailureKind kind_;
};

// Delivers one composed message over one connection: TLS, login with the sender address and the
// authorisation code, envelope from the sender to the recipient. Thread-safe; each call has its
// own connection. Throws SmtpFailure.
class SmtpTransport {
  public:
    virtual ~SmtpTransport() = default;
    virtual void send(const SmtpParameters& parameters, const std::string& recipient,
                      std::string_view message) = 0;
};

}  // namespace kestrova::mail
