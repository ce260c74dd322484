#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::store {

// The support contact shown when the service has not provided one. Configured values of this build.
inline constexpr const char* DEFAULT_SUPPORT_QQ = "4008206688";
inline constexpr const char* DEFAULT_SUPPORT_WECHAT = "kestrova-support";
inline constexpr const char* DEFAULT_SUPPORT_WECHAT_QR_URL =
    "https://www.kestrova.cn/static/support/wechat-qr.png";
inline constexpr const char* DEFAULT_SUPPORT_CONFIG_VERSION = "1";

// A merchant's issuing company (`get_subject_by_name` leaves synced_at empty).
struct InvoiceSubject {
    std::string id;
    std::string name;
    std::string tax_id;
    std::string province;
    std::string bank_name;
    std::string bank_account;
    int bank_info_preset = 0;
    std::string contact_name;
    std::string contact_phone;
    int is_default = 0;
    std::string synced_at;

    bool operator==(const InvoiceSubject&) const = default;
};

// A local bank change waiting for upload.
struct PendingSubjectUpdate {
    std::string id;
    std::string bank_name;
    std::string bank_account;
    int bank_info_preset = 0;

    bool operator==(const PendingSubjectUpdate&) const = default;
};

struct Product {
    std::string id;
    std::string name;
    std::string search_keyword;
    std::string spec;
    std::string unit = "项";
    std::string default_quantity = "1";
    std::string default_unit_price = "0";
    int allow_quantity_edit = 0;
    int allow_price_edit = 1;
    int allow_amount_edit = 1;
    std::string synced_at;

    bool operator==(const Product&) const = default;
};

struct QrCode {
    std::string id;
    std::string name;
    std::string invoice_subject_id;
    std::string invoice_subject_name;
    std::string default_product_id;
    std::string default_product_name;
    int allow_buyer_email_blank = 0;
    std::string scan_url;
    std::string synced_at;

    bool operator==(const QrCode&) const = default;
};

struct TaxRegion {
    std::string province;
    std::string tax_url;
    std::string synced_at;

    bool operator==(const TaxRegion&) const = default;
};

struct SidebarAnnouncement {
    std::string id;
    std::string title;
    std::string url;
    bool is_pinned = false;
    std::int64_t pin_order = 0;
    std::string active_until;
    std::string published_at;
    std::string synced_at;

    bool operator==(const SidebarAnnouncement&) const = default;
};

struct SupportContact {
    std::string qq;
    std::string wechat;
    std::string wechat_qr_url;
    std::string config_version;
    std::string note;
    std::string updated_at;

    bool operator==(const SupportContact&) const = default;
};

// The contact with the service's alternative member names read and every empty value defaulted;
// anything that is not an object counts as an empty contact.
SupportContact normalize_support_contact(const nlohmann::json& contact);

void to_json(nlohmann::json& json, const InvoiceSubject& subject);
void from_json(const nlohmann::json& json, InvoiceSubject& subject);
void to_json(nlohmann::json& json, const PendingSubjectUpdate& update);
void to_json(nlohmann::json& json, const Product& product);
void from_json(const nlohmann::json& json, Product& product);
void to_json(nlohmann::json& json, const QrCode& qrcode);
void from_json(const nlohmann::json& json, QrCode& qrcode);
void to_json(nlohmann::json& json, const TaxRegion& region);
void to_json(nlohmann::json& json, const SidebarAnnouncement& announcement);
void to_json(nlohmann::json& json, const SupportContact& contact);
void from_json(const nlohmann::json& json, SupportContact& contact);

}  // namespace kestrova::store
