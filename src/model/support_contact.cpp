#include "model/support_contact.h"

#include "core/text.h"
#include "kestrova/build_config.h"
#include "model/record_reading.h"

namespace kestrova::model {
namespace {

std::string trimmed_or(const std::string& value, const char* fallback) {
    std::string trimmed = core::trim(value);
    return trimmed.empty() ? std::string(fallback) : trimmed;
}

}  // namespace

SupportContact normalize_support_contact(SupportContact contact) {
    contact.qq = trimmed_or(contact.qq, build::DEFAULT_SUPPORT_QQ);
    contact.wechat = trimmed_or(contact.wechat, build::DEFAULT_SUPPORT_WECHAT);
    contact.wechat_qr_url = trimmed_or(contact.wechat_qr_url, build::DEFAULT_SUPPORT_WECHAT_QR_URL);
    contact.config_version = trimmed_or(contact.config_version, DEFAULT_SUPPORT_CONFIG_VERSION);
    contact.note = core::trim(contact.note);
    contact.updated_at = core::trim(contact.updated_at);
    return contact;
}

void from_json(const nlohmann::json& json, SupportContact& contact) {
    using reading::first_trimmed;
    contact = normalize_support_contact(SupportContact{
        .qq = first_trimmed(json, {"qq"}),
        .wechat = first_trimmed(json, {"wechat", "wechat_id"}),
        .wechat_qr_url = first_trimmed(json, {"wechat_qr_url", "qr_url"}),
        .config_version = first_trimmed(json, {"config_version", "version"}),
        .note = first_trimmed(json, {"note"}),
        .updated_at = first_trimmed(json, {"updated_at", "synced_at"}),
    });
}

void to_json(nlohmann::json& json, const SupportContact& contact) {
    json = nlohmann::json{{"qq", contact.qq},
                          {"wechat", contact.wechat},
                          {"wechat_qr_url", contact.wechat_qr_url},
                          {"config_version", contact.config_version},
                          {"note", contact.note},
                          {"updated_at", contact.updated_at}};
}

}  // namespace kestrova::model
