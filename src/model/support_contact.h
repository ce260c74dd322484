#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::model {

inline constexpr const char* DEFAULT_SUPPORT_CONFIG_VERSION = "1";

// How merchants reach customer support. Every member is trimmed, and an empty one takes its
// default: the QQ number, WeChat id and QR address configured for this build (empty unless the
// build sets them, and an empty one is not shown), the version "1"; note and time stay empty.
struct SupportContact {
    std::string qq{};
    std::string wechat{};
    std::string wechat_qr_url{};
    std::string config_version{};
    std::string note{};
    std::string updated_at{};

    bool operator==(const SupportContact&) const = default;
};

// The contact trimmed, with the defaults for its empty members.
SupportContact normalize_support_contact(SupportContact contact);

// Reads the service's form, first non-empty member of each pair: `wechat` or `wechat_id`,
// `wechat_qr_url` or `qr_url`, `config_version` or `version`, `updated_at` or `synced_at`; then
// normalises. Anything that is not an object is an empty contact, so it reads as the defaults.
void from_json(const nlohmann::json& json, SupportContact& contact);
void to_json(nlohmann::json& json, const SupportContact& contact);

}  // namespace kestrova::model
