#include "api/records.h"

#include <initializer_list>
#include <string_view>

#include "api/reply_members.h"
#include "core/json_fields.h"

namespace kestrova::api {
namespace {

const nlohmann::json EMPTY_OBJECT = nlohmann::json::object();

// The member's text form (untrimmed); empty when missing, null or not an object.
std::string text(const nlohmann::json& j, std::string_view key) {
    if (!j.is_object()) return "";
    const auto found = j.find(key);
    return found == j.end() ? "" : core::json_text(*found);
}

// The first of the alternative members that has a non-empty text.
std::string first_text(const nlohmann::json& j, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (std::string value = text(j, key); !value.empty()) return value;
    }
    return "";
}

const nlohmann::json& object_member(const nlohmann::json& j, std::string_view key) {
    if (!j.is_object()) return EMPTY_OBJECT;
    const auto found = j.find(key);
    return found != j.end() && found->is_object() ? *found : EMPTY_OBJECT;
}

std::optional<std::int64_t> optional_integer(const nlohmann::json& j, std::string_view key) {
    if (!j.is_object() || !j.contains(key)) return std::nullopt;
    constexpr std::int64_t ABSENT = INT64_MIN;
    const std::int64_t value = core::integer_field(j, key, ABSENT);
    if (value == ABSENT) return std::nullopt;
    return value;
}

template <typename Record>
std::vector<Record> record_list(const nlohmann::json& j, std::string_view key) {
    return j.is_object() ? detail::list_member<Record>(j, key) : std::vector<Record>{};
}

// The members that an embedded subject summary and a full subject record share.
template <typename Subject>
void read_subject_core(const nlohmann::json& j, Subject& value) {
    value.name = text(j, "name");
    value.tax_id = text(j, "tax_id");
    value.province = text(j, "province");
    value.bank_name = text(j, "bank_name");
    value.bank_account = text(j, "bank_account");
    value.bank_info_preset = core::bool_field(j, "bank_info_preset");
}

}  // namespace

void from_json(const nlohmann::json& j, SubjectSummary& value) {
    value.id = first_text(j, {"id", "public_id"});
    read_subject_core(j, value);
}

void from_json(const nlohmann::json& j, Buyer& value) {
    value.name = text(j, "name");
    value.tax_id = text(j, "tax_id");
    value.email = text(j, "email");
    value.phone = text(j, "phone");
}

void from_json(const nlohmann::json& j, InvoiceRequest& value) {
    value.id = text(j, "id");
    value.invoice_subject = object_member(j, "invoice_subject").get<SubjectSummary>();
    value.buyer = object_member(j, "buyer").get<Buyer>();
    value.total_amount = text(j, "total_amount");
    value.note = text(j, "note");
    value.items = record_list<InvoiceLine>(j, "items");
    value.created_at = text(j, "created_at");
    value.account_username = text(object_member(j, "account"), "username");
    value.source = j.is_object() ? j : EMPTY_OBJECT;
}

void from_json(const nlohmann::json& j, InvoiceTask& value) {
    value.task_id = text(j, "task_id");
    value.status = text(j, "status");
    value.invoice_subject = object_member(j, "invoice_subject").get<SubjectSummary>();
    value.buyer_name = text(j, "buyer_name");
    value.buyer_tax_id = text(j, "buyer_tax_id");
    value.buyer_email = text(j, "buyer_email");
    value.total_amount = text(j, "total_amount");
    value.note = text(j, "note");
    value.items = record_list<InvoiceLine>(j, "items");
    value.invoice_number = text(j, "invoice_number");
    value.local_pdf_path = first_text(j, {"local_pdf_path", "local_path"});
    value.failure_reason = text(j, "failure_reason");
    value.created_at = text(j, "created_at");
    value.finished_at = text(j, "finished_at");
    value.updated_at = text(j, "updated_at");
}

void from_json(const nlohmann::json& j, TaskEvent& value) {
    value.task_id = text(j, "task_id");
    value.status = text(j, "status");
    value.updated_at = text(j, "updated_at");
    value.finished_at = text(j, "finished_at");
    value.invoice_number = text(j, "invoice_number");
    value.failure_reason = text(j, "failure_reason");
}

void from_json(const nlohmann::json& j, TaskEvents& value) {
    value.events = record_list<TaskEvent>(j, "events");
    value.latest_event_id = text(j, "latest_event_id");
    value.need_reconcile = core::bool_field(j, "need_reconcile");
}

void from_json(const nlohmann::json& j, InvoiceSubject& value) {
    value.public_id = first_text(j, {"public_id", "id"});
    read_subject_core(j, value);
    value.contact_name = text(j, "contact_name");
    value.contact_phone = text(j, "contact_phone");
    value.is_default = core::bool_field(j, "is_default");
}

void from_json(const nlohmann::json& j, Product& value) {
    value.public_id = first_text(j, {"public_id", "id"});
    value.name = text(j, "name");
    value.search_keyword = text(j, "search_keyword");
    value.spec = text(j, "spec");
    value.unit = text(j, "unit");
    value.default_quantity = text(j, "default_quantity");
    value.default_unit_price = text(j, "default_unit_price");
    value.allow_quantity_edit = core::bool_field(j, "allow_quantity_edit");
    value.allow_price_edit = core::bool_field(j, "allow_price_edit");
    value.allow_amount_edit = core::bool_field(j, "allow_amount_edit");
}

void from_json(const nlohmann::json& j, QrCode& value) {
    value.public_id = first_text(j, {"public_id", "id"});
    value.name = text(j, "name");
    value.invoice_subject_id = text(j, "invoice_subject_id");
    value.invoice_subject_name = text(j, "invoice_subject_name");
    value.default_product_id = text(j, "default_product_id");
    value.default_product_name = text(j, "default_product_name");
    value.allow_buyer_email_blank = core::bool_field(j, "allow_buyer_email_blank");
    value.scan_url = text(j, "scan_url");
}

void from_json(const nlohmann::json& j, TaxRegion& value) {
    value.province = text(j, "province");
    value.tax_url = text(j, "tax_url");
}

void from_json(const nlohmann::json& j, SidebarAnnouncement& value) {
    value.id = first_text(j, {"id", "public_id"});
    value.title = text(j, "title");
    value.url = text(j, "url");
    value.is_pinned = core::bool_field(j, "is_pinned");
    value.pin_order = core::integer_field(j, "pin_order", 0);
    value.active_until = text(j, "active_until");
    value.published_at = text(j, "published_at");
}

void from_json(const nlohmann::json& j, SupportContact& value) {
    value.qq = text(j, "qq");
    value.wechat = first_text(j, {"wechat", "wechat_id"});
    value.wechat_qr_url = first_text(j, {"wechat_qr_url", "qr_url"});
    value.config_version = first_text(j, {"config_version", "version"});
    value.note = text(j, "note");
    value.updated_at = first_text(j, {"updated_at", "synced_at"});
}

void from_json(const nlohmann::json& j, OfficialEmailQuota& value) {
    value.remaining_count = optional_integer(j, "remaining_count");
    value.pending_delivery_count = core::integer_field(j, "pending_delivery_count", 0);
    value.pdf_max_bytes = optional_integer(j, "pdf_max_bytes");
}

void from_json(const nlohmann::json& j, EmailConfig& value) {
    value.provider = text(j, "provider");
    value.email_address = text(j, "email_address");
    value.smtp_server = text(j, "smtp_server");
    value.smtp_port = core::text_field(j, "smtp_port");
    value.use_ssl = core::bool_field(j, "use_ssl");
    value.is_active = core::bool_field(j, "is_active");
}

void from_json(const nlohmann::json& j, EmailConfigs& value) {
    value.configs = record_list<EmailConfig>(j, "configs");
    value.config = object_member(j, "config").get<EmailConfig>();
}

void from_json(const nlohmann::json& j, LoginResult& value) {
    value.device_id = text(j, "device_id");
    value.device_token = text(j, "device_token");
    value.account_username = text(object_member(j, "account"), "username");
}

void from_json(const nlohmann::json& j, AccountProfile& value) {
    value.username = text(j, "username");
    value.phone = text(j, "phone");
    value.email = text(j, "email");
}

void from_json(const nlohmann::json& j, AiPolicy& value) {
    value.remaining_quota = optional_integer(j, "remaining_quota");
    value.total_quota = optional_integer(j, "total_quota");
    value.used_count = optional_integer(j, "used_count");
}

void from_json(const nlohmann::json& j, ManualEntryBootstrap& value) {
    value.subjects = record_list<InvoiceSubject>(j, "subjects");
    value.products = record_list<Product>(j, "products");
    value.qrcodes = record_list<QrCode>(j, "qrcodes");
    value.ai_policy = object_member(j, "ai_policy").get<AiPolicy>();
}

void from_json(const nlohmann::json& j, BuyerSuggestion& value) {
    value.name = text(j, "name");
    value.tax_id = text(j, "tax_id");
    value.emails.clear();
    if (j.is_object() && j.contains("emails") && j["emails"].is_array()) {
        for (const auto& email : j["emails"]) {
            if (std::string address = core::json_text(email); !address.empty())
                value.emails.push_back(address);
        }
    }
}

void from_json(const nlohmann::json& j, AiJobCreated& value) {
    value.job_id = text(j, "job_id");
    value.ai_policy = object_member(j, "ai_policy").get<AiPolicy>();
}

void from_json(const nlohmann::json& j, AiJob& value) {
    value.status = text(j, "status");
    value.result = object_member(j, "result");
    value.error_message = text(j, "error_message");
}

void from_json(const nlohmann::json& j, OfficialEmailReservation& value) {
    value.reservation_id = text(j, "reservation_id");
    value.reserved_count = core::integer_field(j, "reserved_count", 0);
    value.quota = object_member(j, "quota").get<OfficialEmailQuota>();
}

void from_json(const nlohmann::json& j, UploadAuthorization& value) {
    value.key = text(j, "key");
    value.upload_url = text(j, "upload_url");
    value.upload_token = text(j, "upload_token");
}

void from_json(const nlohmann::json& j, ResendPreparation& value) {
    value.status = text(j, "status");
    value.reservation_id = text(j, "reservation_id");
    value.quota = object_member(j, "quota").get<OfficialEmailQuota>();
}

void from_json(const nlohmann::json& j, OkReply& value) {
    value.ok = core::bool_field(j, "ok");
    value.error = text(j, "error");
}

}  // namespace kestrova::api
