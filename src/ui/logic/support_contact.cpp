#include "ui/logic/support_contact.h"

#include <system_error>

#include <utility>
#include <vector>

#include "core/form_encoding.h"
#include "core/text.h"

namespace kestrova::ui {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string support_contact_line(const SupportContact& raw) {
    const SupportContact contact = model::normalize_support_contact(raw);
    std::string line;
    if (!contact.qq.empty()) line = "客服QQ：" + contact.qq;
    if (!contact.wechat.empty())
        line += (line.empty() ? "" : "    ") + ("微信号：" + contact.wechat);
    return line;
}

std::filesystem::path support_contact_qr_cache_path(const std::filesystem::path& data_dir) {
    return data_dir / "support" / "wechat_qr.png";
}

std::string support_contact_qr_download_url(const SupportContact& contact) {
    const std::string url = core::trim(contact.wechat_qr_url);
    const std::string version = core::trim(contact.config_version);
    if (url.empty() || version.empty()) {
        return url;
    }
    const auto hash = url.find('#');
    const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
    const std::string before_fragment = url.substr(0, hash);
    const auto question = before_fragment.find('?');
    const std::string base = before_fragment.substr(0, question);
    const std::string query =
        question == std::string::npos ? "" : before_fragment.substr(question + 1);

    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& piece : core::split(query, '&')) {
        if (piece.empty()) {
            continue;
        }
        const auto equals = piece.find('=');
        std::string name = form_decode(piece.substr(0, equals));
        std::string value =
            equals == std::string::npos ? "" : form_decode(piece.substr(equals + 1));
        if (name != "v") {
            pairs.emplace_back(std::move(name), std::move(value));
        }
    }
    pairs.emplace_back("v", version);
    std::string encoded;
    for (const auto& [name, value] : pairs) {
        if (!encoded.empty()) {
            encoded += '&';
        }
        encoded.append(core::form_encode(name)).append(1, '=').append(core::form_encode(value));
    }
    return base + "?" + encoded + fragment;
}

bool support_contact_qr_needs_refresh(const SettingsAccess& settings, const SupportContact& contact,
                                      const std::filesystem::path& data_dir) {
    std::error_code error;
    if (!std::filesystem::exists(support_contact_qr_cache_path(data_dir), error)) {
        return !core::trim(contact.wechat_qr_url).empty();
    }
    return settings.get_setting("support_wechat_qr_cache_url") != contact.wechat_qr_url ||
           settings.get_setting("support_wechat_qr_cache_version") != contact.config_version;
}

void record_support_contact_qr_cache(SettingsAccess& settings, const SupportContact& contact) {
    settings.set_setting("support_wechat_qr_cache_url", contact.wechat_qr_url);
    settings.set_setting("support_wechat_qr_cache_version", contact.config_version);
}

}  // namespace kestrova::ui
