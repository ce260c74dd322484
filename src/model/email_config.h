#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::model {

inline constexpr const char* OFFICIAL_EMAIL_PROVIDER = "official";
// The service's other name for its own mailbox.
inline constexpr const char* OFFICIAL_EMAIL_PROVIDER_ALIAS = "官方邮件代发";

// An e-mail configuration as the client keeps it: every member text, the authorisation code in
// clear; all empty for "official". email_use_ssl is "1" (TLS from the start) or "0" (STARTTLS).
struct EmailConfig {
    std::string email_provider{};
    std::string email_address{};
    std::string email_password{};
    std::string email_smtp_server{};
    std::string email_smtp_port{};
    std::string email_use_ssl = "1";

    // The trimmed provider is "official".
    bool is_official() const;
    bool operator==(const EmailConfig&) const = default;
};

// A configuration as exchanged with the service: never with a password. Read from the service's
// form with texts trimmed, the port as text (465 reads "465"), the provider "官方邮件代发" read as
// "official"; `use_ssl` with truthy and true when absent or null; `is_active` (in lists) false when
// absent.
struct CloudEmailConfig {
    std::string provider{};
    std::string email_address{};
    std::string smtp_server{};
    std::string smtp_port{};
    bool use_ssl = true;
    bool is_active = false;

    bool operator==(const CloudEmailConfig&) const = default;
};

void from_json(const nlohmann::json& json, CloudEmailConfig& config);

}  // namespace kestrova::model
