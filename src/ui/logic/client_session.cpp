#include "ui/logic/client_session.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/text.h"

namespace kestrova::ui {

namespace {

std::string strip_root(std::string_view text) {
    std::string root = core::trim(text);
    while (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

}  // namespace

std::string normalize_client_base_url(std::string_view text, std::string_view default_base_url,
                                      const std::vector<std::string>& legacy) {
    std::string root = strip_root(text);
    if (std::find(legacy.begin(), legacy.end(), root) != legacy.end()) {
        return std::string(default_base_url);
    }
    return root;
}

std::string migrate_legacy_base_url(SettingsAccess& settings, std::string_view saved_base_url,
                                    std::string_view default_base_url,
                                    const std::vector<std::string>& legacy) {
    if (core::trim(saved_base_url).empty()) {
        return std::string(saved_base_url);
    }
    const std::string normalized =
        normalize_client_base_url(saved_base_url, default_base_url, legacy);
    if (normalized == strip_root(saved_base_url)) {
        return std::string(saved_base_url);
    }
    settings.set_setting("base_url", normalized);
    return normalized;
}

std::string login_device_name(std::string_view host_name) {
    const std::string host = core::trim(host_name);
    return (host.empty() ? std::string("Windows") : host) + " 客户端";
}

std::string current_account_text(std::string_view account_name, std::string_view username) {
    std::string shown(account_name);
    if (shown.empty()) {
        shown = username;
    }
    if (shown.empty()) {
        shown = "账号";
    }
    return "当前账号：" + shown;
}

void ResendCountdown::start(int seconds) { remaining_ = std::max(0, seconds); }

bool ResendCountdown::tick() {
    if (remaining_ > 0) {
        --remaining_;
    }
    return remaining_ > 0;
}

std::string ResendCountdown::button_text() const {
    if (remaining_ > 0) {
        return fmt::format("{}秒后可重新发送", remaining_);
    }
    return "发送验证码";
}

}  // namespace kestrova::ui
