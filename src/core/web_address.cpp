#include "core/web_address.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"

namespace kestrova::core {

namespace {

constexpr std::size_t QUOTED_LIMIT = 120;
constexpr int MAX_PORT = 65535;

bool starts_with_scheme(std::string_view address, std::string_view scheme) {
    if (address.size() < scheme.size()) return false;
    return std::equal(scheme.begin(), scheme.end(), address.begin(), [](char wanted, char actual) {
        return wanted == std::tolower(static_cast<unsigned char>(actual));
    });
}

bool is_host_character(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c >= 0x80;
}

bool has_blank_or_control(std::string_view address) {
    return std::any_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

bool is_valid_port(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        return false;
    }
    const int value = std::stoi(std::string(port));
    return value >= 1 && value <= MAX_PORT;
}

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

std::optional<std::string> web_address_refusal(std::string_view address) {
    if (address.empty()) return "网址为空";
    if (has_blank_or_control(address)) return "网址含有空格或控制字符";
    bool plain_http = false;
    std::string_view rest;
    if (starts_with_scheme(address, "https://")) {
        rest = address.substr(8);
    } else if (starts_with_scheme(address, "http://")) {
        plain_http = true;
        rest = address.substr(7);
    } else {
        return "网址必须以 https:// 开头";
    }
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return "网址不能包含用户名或密码";
    const auto colon = authority.rfind(':');
    const auto host = authority.substr(0, colon);
    if (host.empty()) return "网址缺少主机名";
    if (!std::all_of(host.begin(), host.end(),
                     [](char c) { return is_host_character(static_cast<unsigned char>(c)); }) ||
        host.front() == '.' || host.front() == '-') {
        return "网址的主机名无效";
    }
    if (colon != std::string_view::npos && !is_valid_port(authority.substr(colon + 1))) {
        return "网址的端口无效";
    }
    if (plain_http) {
        const auto name = lower(host);
        if (name != "127.0.0.1" && name != "localhost") return "网址必须以 https:// 开头";
    }
    return std::nullopt;
}

std::string quoted_web_address(std::string_view address) {
    std::string text(address);
    for (auto& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = '?';
    }
    auto cut = utf8_truncate(text, QUOTED_LIMIT);
    if (cut.size() < text.size()) cut += "...";
    return cut;
}

}  // namespace kestrova::core
