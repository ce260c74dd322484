#pragma once

#include <filesystem>
#include <string>

#include "model/support_contact.h"
#include "ui/logic/settings_access.h"

// How the support contact is shown, and the rules of its QR image cache. The contact itself
// (normalised, with the built-in defaults) is kept by the store.
namespace kestrova::ui {

using model::SupportContact;

inline constexpr std::size_t SUPPORT_QR_MAX_BYTES = 2097152;
inline constexpr int SUPPORT_QR_TIMEOUT_SECONDS = 10;
inline constexpr int SUPPORT_QR_DISPLAY_SIDE = 180;

// "客服QQ：{qq}    微信号：{wechat}" of the normalised contact; a part whose value is empty is left
// out (a build without configured defaults before the service sent a contact shows nothing).
std::string support_contact_line(const SupportContact& contact);

std::filesystem::path support_contact_qr_cache_path(const std::filesystem::path& data_dir);
// The QR address with its `v` query parameter replaced by the contact's version (put last).
std::string support_contact_qr_download_url(const SupportContact& contact);
bool support_contact_qr_needs_refresh(const SettingsAccess& settings, const SupportContact& contact,
                                      const std::filesystem::path& data_dir);
void record_support_contact_qr_cache(SettingsAccess& settings, const SupportContact& contact);

}  // namespace kestrova::ui
