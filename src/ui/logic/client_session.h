#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ui/logic/settings_access.h"

// The main window's navigation, login fields and service-root rules.
namespace kestrova::ui {

// Each item's icon is drawn for its key (ui/nav_icons.h).
struct NavItem {
    std::string_view key;
    std::string_view label;
};

inline constexpr std::array<NavItem, 5> client_main_nav_items{{
    {"manual", "手动新增"},
    {"review", "待审核申请"},
    {"tasks", "开票任务"},
    {"history", "历史订单"},
    {"settings", "设置"},
}};

struct LoginField {
    std::string_view key;
    std::string_view label;
};

inline constexpr std::array<LoginField, 2> client_login_visible_fields{{
    {"username", "账号"},
    {"password", "密码"},
}};

inline constexpr int PASSWORD_RESET_RESEND_SECONDS = 60;
inline constexpr int UPDATE_CHECK_DELAY_MS = 250;
inline constexpr int UPDATER_RUNTIME_MAINTENANCE_DELAY_MS = 5000;
inline constexpr int FIRST_QUEUE_DRAIN_MS = 200;
inline constexpr int QUEUE_DRAIN_PERIOD_MS = 300;

// Former service roots that saved sessions may still name; they are replaced by the default.
inline const std::vector<std::string> LEGACY_BASE_URLS{"http://api.kestrova.cn"};

// Trimmed, without trailing "/", a legacy root replaced by default_base_url.
std::string normalize_client_base_url(std::string_view text, std::string_view default_base_url,
                                      const std::vector<std::string>& legacy = LEGACY_BASE_URLS);

// Rewrites the saved setting `base_url` when it names a legacy root; answers the value the
// session should now carry (the saved one when nothing changed).
std::string migrate_legacy_base_url(SettingsAccess& settings, std::string_view saved_base_url,
                                    std::string_view default_base_url,
                                    const std::vector<std::string>& legacy = LEGACY_BASE_URLS);

// The login's device name: the computer's network name (or "Windows") + " 客户端".
std::string login_device_name(std::string_view host_name);

// "当前账号：" + account name, else user name, else "账号".
std::string current_account_text(std::string_view account_name, std::string_view username);

// The password-reset dialog's resend button: 60 s of "{n}秒后可重新发送" (disabled) after a
// code was sent, then "发送验证码" again. Ticks come from the dialog's one-second timer.
class ResendCountdown {
  public:
    void start(int seconds = PASSWORD_RESET_RESEND_SECONDS);
    // One second passed; answers whether another tick is wanted.
    bool tick();
    bool running() const { return remaining_ > 0; }
    int remaining() const { return remaining_; }
    std::string button_text() const;

  private:
    int remaining_ = 0;
};

}  // namespace kestrova::ui
