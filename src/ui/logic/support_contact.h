#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "api/records.h"
#include "ui/logic/settings_access.h"

// The service's support contact: normalisation with built-in defaults, the settings it is kept
// in, and the QR image cache rules.
namespace kestrova::ui {

inline constexpr const char* DEFAULT_SUPPORT_QQ = "800012345";
inline constexpr const char* DEFAULT_SUPPORT_WECHAT = "kestrova-kefu";
inline constexpr const char* DEFAULT_SUPPORT_WECHAT_QR_URL =
    "https://www.kestrova.cn/static/support/wechat_qr.png";
inline constexpr const char* DEFAULT_SUPPORT_CONFIG_VERSION = "1";
inline constexpr std::size_t SUPPORT_QR_MAX_BYTES = 2097152;
inline constexpr int SUPPORT_QR_TIMEOUT_SECONDS = 10;
inline constexpr int SUPPORT_QR_DISPLAY_SIDE = 180;

using SupportContact = api::SupportContact;

// Every value trimmed; the built-in defaults for whatever is empty.
SupportContact normalize_support_contact(SupportContact contact);

std::string support_contact_line(const SupportContact& contact);

// Stored under support_* settings, with support_synced_at = synced_at.
void save_support_contact(SettingsAccess& settings, const SupportContact& contact,
                          std::string_view synced_at);
SupportContact current_support_contact(const SettingsAccess& settings);

std::filesystem::path support_contact_qr_cache_path(const std::filesystem::path& data_dir);
std::string support_contact_qr_download_url(const SupportContact& contact);
bool support_contact_qr_needs_refresh(const SettingsAccess& settings, const SupportContact& contact,
                                      const std::filesystem::path& data_dir);
void record_support_contact_qr_cache(SettingsAccess& settings, const SupportContact& contact);

}  // namespace kestrova::ui
