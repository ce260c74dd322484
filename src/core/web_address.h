#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one rule for web addresses that come from outside (the service, the settings) before they
// are handed to a browser or fetched: an address that is not a plain web address could otherwise
// become a program switch or reach a local file.
namespace kestrova::core {

// Nothing when the address may be opened, else the reason in Chinese. Accepted: "https://" with a
// host (letters, digits, "-", "." or non-ASCII), an optional port 1-65535 and any path, query or
// fragment without blanks or control characters; "http://" only for 127.0.0.1 and localhost. The
// scheme is matched without regard to case; anything before it, user names and passwords are
// refused.
std::optional<std::string> web_address_refusal(std::string_view address);

inline bool is_acceptable_web_address(std::string_view address) {
    return !web_address_refusal(address).has_value();
}

// The address cut to a length fit for a log line or a message.
std::string quoted_web_address(std::string_view address);

}  // namespace kestrova::core
