#include "store/cache_records.h"

#include "core/json_fields.h"
#include "store/store_values.h"

namespace kestrova::store {
namespace {

// The first non-empty trimmed text of the members, else the fallback.
std::string first_text(const nlohmann::json& obj, std::initializer_list<const char*> keys,
                       const char* fallback) {
    for (const char* key : keys) {
        std::string value = core::text_field(obj, key);
        if (!value.empty()) return value;
    }
    return fallback;
}

int flag(const nlohmann::json& obj, const char* key, int absent) {
    if (!obj.is_object() || !obj.contains(key)) return absent;
    return truthy(obj.at(key)) ? 1 : 0;
}

}  // namespace

SupportContact normalize_support_contact(const nlohmann::json& contact) {
    SupportContact normal;
    normal.qq = first_text(contact, {"qq"}, DEFAULT_SUPPORT_QQ);
    normal.wechat = first_text(contact, {"wechat", "wechat_id"}, DEFAULT_SUPPORT_WECHAT);
    normal.wechat_qr_url =
        first_text(contact, {"wechat_qr_url", "qr_url"}, DEFAULT_SUPPORT_WECHAT_QR_URL);
    normal.config_version =
        first_text(contact, {"config_version", "version"}, DEFAULT_SUPPORT_CONFIG_VERSION);
    normal.note = first_text(contact, {"note"}, "");
    normal.updated_at = first_text(contact, {"updated_at", "synced_at"}, "");
    return normal;
}

void to_json(nlohmann::json& json, const InvoiceSubject& s) {
    json = {{"id", s.id},
            {"name", s.name},
            {"tax_id", s.tax_id},
            {"province", s.province},
            {"bank_name", s.bank_name},
            {"bank_account", s.bank_account},
            {"bank_info_preset", s.bank_info_preset},
            {"contact_name", s.contact_name},
            {"contact_phone", s.contact_phone},
            {"is_default", s.is_default},
            {"synced_at", s.synced_at}};
}

void from_json(const nlohmann::json& json, InvoiceSubject& s) {
    s.id = first_text(json, {"public_id", "id"}, "");
    s.name = core::text_field(json, "name");
    s.tax_id = core::text_field(json, "tax_id");
    s.province = core::text_field(json, "province");
    s.bank_name = core::text_field(json, "bank_name");
    s.bank_account = core::text_field(json, "bank_account");
    s.bank_info_preset = flag(json, "bank_info_preset", 0);
    s.contact_name = core::text_field(json, "contact_name");
    s.contact_phone = core::text_field(json, "contact_phone");
    s.is_default = flag(json, "is_default", 0);
    s.synced_at = core::text_field(json, "synced_at");
}

void to_json(nlohmann::json& json, const PendingSubjectUpdate& u) {
    json = {{"id", u.id},
            {"bank_name", u.bank_name},
            {"bank_account", u.bank_account},
            {"bank_info_preset", u.bank_info_preset}};
}

void to_json(nlohmann::json& json, const Product& p) {
    json = {{"id", p.id},
            {"name", p.name},
            {"search_keyword", p.search_keyword},
            {"spec", p.spec},
            {"unit", p.unit},
            {"default_quantity", p.default_quantity},
            {"default_unit_price", p.default_unit_price},
            {"allow_quantity_edit", p.allow_quantity_edit},
            {"allow_price_edit", p.allow_price_edit},
            {"allow_amount_edit", p.allow_amount_edit},
            {"synced_at", p.synced_at}};
}

void from_json(const nlohmann::json& json, Product& p) {
    p.id = first_text(json, {"public_id", "id"}, "");
    p.name = core::text_field(json, "name");
    p.search_keyword = core::text_field(json, "search_keyword");
    p.spec = core::text_field(json, "spec");
    p.unit = first_text(json, {"unit"}, "项");
    const auto present = [&json](const char* key) {
        return json.is_object() && json.contains(key) && !json.at(key).is_null();
    };
    p.default_quantity =
        present("default_quantity") ? core::text_field(json, "default_quantity") : "1";
    p.default_unit_price =
        present("default_unit_price") ? core::text_field(json, "default_unit_price") : "0";
    p.allow_quantity_edit = flag(json, "allow_quantity_edit", 0);
    p.allow_price_edit = flag(json, "allow_price_edit", 1);
    p.allow_amount_edit = flag(json, "allow_amount_edit", 1);
    p.synced_at = core::text_field(json, "synced_at");
}

void to_json(nlohmann::json& json, const QrCode& q) {
    json = {{"id", q.id},
            {"name", q.name},
            {"invoice_subject_id", q.invoice_subject_id},
            {"invoice_subject_name", q.invoice_subject_name},
            {"default_product_id", q.default_product_id},
            {"default_product_name", q.default_product_name},
            {"allow_buyer_email_blank", q.allow_buyer_email_blank},
            {"scan_url", q.scan_url},
            {"synced_at", q.synced_at}};
}

void from_json(const nlohmann::json& json, QrCode& q) {
    q.id = first_text(json, {"public_id", "id"}, "");
    q.name = core::text_field(json, "name");
    q.invoice_subject_id = core::text_field(json, "invoice_subject_id");
    q.invoice_subject_name = core::text_field(json, "invoice_subject_name");
    q.default_product_id = core::text_field(json, "default_product_id");
    q.default_product_name = core::text_field(json, "default_product_name");
    q.allow_buyer_email_blank = flag(json, "allow_buyer_email_blank", 0);
    q.scan_url = core::text_field(json, "scan_url");
    q.synced_at = core::text_field(json, "synced_at");
}

void to_json(nlohmann::json& json, const TaxRegion& r) {
    json = {{"province", r.province}, {"tax_url", r.tax_url}, {"synced_at", r.synced_at}};
}

void to_json(nlohmann::json& json, const SidebarAnnouncement& a) {
    json = {{"id", a.id},
            {"title", a.title},
            {"url", a.url},
            {"is_pinned", a.is_pinned},
            {"pin_order", a.pin_order},
            {"active_until", a.active_until},
            {"published_at", a.published_at},
            {"synced_at", a.synced_at}};
}

void to_json(nlohmann::json& json, const SupportContact& c) {
    json = {{"qq", c.qq},
            {"wechat", c.wechat},
            {"wechat_qr_url", c.wechat_qr_url},
            {"config_version", c.config_version},
            {"note", c.note},
            {"updated_at", c.updated_at}};
}

void from_json(const nlohmann::json& json, SupportContact& c) {
    c = normalize_support_contact(json);
}

}  // namespace kestrova::store
