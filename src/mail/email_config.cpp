#include "mail/email_config.h"

#include <charconv>

#include "core/text.h"

namespace kestrova::mail {
namespace {

int parse_port(const std::string& text) {
    const std::string trimmed = core::trim(text);
    if (trimmed.empty()) return DEFAULT_SMTP_PORT;
    std::string_view digits = trimmed;
    if (digits.front() == '+') digits.remove_prefix(1);
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        port < 1 || port > 65535) {
        throw MailConfigError("SMTP 端口无效: " + trimmed);
    }
    return port;
}

}  // namespace

SmtpParameters smtp_parameters_from_config(const model::EmailConfig& config) {
    SmtpParameters parameters;
    parameters.server = config.email_smtp_server;
    parameters.port = parse_port(config.email_smtp_port);
    parameters.sender = config.email_address;
    parameters.password = config.email_password;
    parameters.use_ssl = config.email_use_ssl != "0";
    return parameters;
}

}  // namespace kestrova::mail
