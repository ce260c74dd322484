#include "net/address_rules.h"

#include <string>

#include "core/text.h"

namespace kestrova::net {
namespace {

struct Address {
    std::string scheme;  // lower case
    std::string host;    // lower case, without port, user or brackets
};

// Scheme and host of an absolute address; empty parts for anything else.
Address split_address(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return {};
    Address address{core::to_lower_ascii(url.substr(0, separator)), ""};
    std::string_view authority = url.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (authority.find('@') != std::string_view::npos) return {};  // no credentials in addresses
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return {};
        address.host = core::to_lower_ascii(authority.substr(1, close - 1));
    } else {
        address.host = core::to_lower_ascii(authority.substr(0, authority.find(':')));
    }
    for (const char c : address.host) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return {};
    }
    return address;
}

bool is_loopback_http(const Address& address) {
    return address.scheme == "http" && address.host == "127.0.0.1";
}

}  // namespace

bool is_secure_address(std::string_view url) {
    const Address address = split_address(url);
    if (address.host.empty()) return false;
    return address.scheme == "https" || is_loopback_http(address);
}

bool redirect_allowed(std::string_view from, std::string_view to) {
    const Address target = split_address(to);
    if (target.host.empty()) return false;
    if (target.scheme == "https") return true;
    return is_loopback_http(target) && is_loopback_http(split_address(from));
}

}  // namespace kestrova::net
