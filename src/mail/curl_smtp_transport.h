#pragma once

#include <chrono>
#include <stop_token>

#include "core/environment.h"
#include "mail/smtp_transport.h"

namespace kestrova::mail {

// Limits that keep a silent or stalled mail server from holding a sender for ever.
struct SmtpTimeouts {
    // TCP connect and, with implicit TLS, the TLS handshake.
    std::chrono::milliseconds connect{std::chrono::seconds(15)};
    // Waiting for any one server reply (greeting, EHLO, STARTTLS, AUTH, end of data, ...).
    std::chrono::seconds server_response{std::chrono::seconds(60)};
    // The whole exchange of one attempt, upload of the message included.
    std::chrono::milliseconds total{std::chrono::seconds(180)};
};

// SMTP over libcurl. The certificate and the host name are always verified (against the bundle
// net::CA_BUNDLE_ENVIRONMENT_VARIABLE names, when the environment names one); a plain connection
// must be upgraded with STARTTLS (CURLUSESSL_ALL), never used as it is.
class CurlSmtpTransport final : public SmtpTransport {
  public:
    // A stop request ends an exchange under way (as a failure of kind other).
    explicit CurlSmtpTransport(SmtpTimeouts timeouts = {},
                               core::EnvironmentReader environment = core::process_environment(),
                               std::stop_token stop = {});

    void send(const SmtpParameters& parameters, const std::string& recipient,
              std::string_view message) override;

  private:
    SmtpTimeouts timeouts_;
    core::EnvironmentReader environment_;
    std::stop_token stop_;
};

}  // namespace kestrova::mail
