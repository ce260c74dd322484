#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/invoice_line.h"

// The records the service's replies carry, as the client reads them. Members the service leaves
// out read as empty; alternative member names the service uses are folded into one field.
namespace kestrova::api {

using core::InvoiceLine;

// The invoice subject as embedded in requests and tasks; `id` is its `id` or else `public_id`.
struct SubjectSummary {
    std::string id{};
    std::string name{};
    std::string tax_id{};
    std::string province{};
    std::string bank_name{};
    std::string bank_account{};
    bool bank_info_preset = false;
    bool operator==(const SubjectSummary&) const = default;
};

struct Buyer {
    std::string name{};
    std::string tax_id{};
    std::string email{};
    std::string phone{};
    bool operator==(const Buyer&) const = default;
};

struct InvoiceRequest {
    std::string id{};
    SubjectSummary invoice_subject{};
    Buyer buyer{};
    std::string total_amount{};
    std::string note{};
    std::vector<InvoiceLine> items{};
    std::string created_at{};
    std::string account_username{};
    // The object exactly as received: the store keeps it whole, unknown members included.
    nlohmann::json source = nlohmann::json::object();
};

struct InvoiceTask {
    std::string task_id{};
    std::string status{};
    SubjectSummary invoice_subject{};
    std::string buyer_name{};
    std::string buyer_tax_id{};
    std::string buyer_email{};
    std::string total_amount{};
    std::string note{};
    std::vector<InvoiceLine> items{};
    std::string invoice_number{};
    std::string local_pdf_path{};  // `local_pdf_path`, else `local_path`
    std::string failure_reason{};
    std::string created_at{};
    std::string finished_at{};
    std::string updated_at{};
};

struct TaskEvent {
    std::string task_id{};
    std::string status{};
    std::string updated_at{};
    std::string finished_at{};
    std::string invoice_number{};
    std::string failure_reason{};
};

struct TaskEvents {
    std::vector<TaskEvent> events{};
    std::string latest_event_id{};
    bool need_reconcile = false;
};

struct InvoiceSubject {
    std::string public_id{};
    std::string name{};
    std::string tax_id{};
    std::string province{};
    std::string bank_name{};
    std::string bank_account{};
    bool bank_info_preset = false;
    std::string contact_name{};
    std::string contact_phone{};
    bool is_default = false;
};

struct Product {
    std::string public_id{};  // `public_id`, else `id`
    std::string name{};
    std::string search_keyword{};
    std::string spec{};
    std::string unit{};
    std::string default_quantity{};
    std::string default_unit_price{};
    bool allow_quantity_edit = false;
    bool allow_price_edit = false;
    bool allow_amount_edit = false;
};

struct QrCode {
    std::string public_id{};  // `public_id`, else `id`
    std::string name{};
    std::string invoice_subject_id{};
    std::string invoice_subject_name{};
    std::string default_product_id{};
    std::string default_product_name{};
    bool allow_buyer_email_blank = false;
    std::string scan_url{};
};

struct TaxRegion {
    std::string province{};
    std::string tax_url{};
};

struct SidebarAnnouncement {
    std::string id{};  // `id`, else `public_id`
    std::string title{};
    std::string url{};
    bool is_pinned = false;
    std::int64_t pin_order = 0;
    std::string active_until{};
    std::string published_at{};
};

struct SupportContact {
    std::string qq{};
    std::string wechat{};          // `wechat`, else `wechat_id`
    std::string wechat_qr_url{};   // `wechat_qr_url`, else `qr_url`
    std::string config_version{};  // `config_version`, else `version`
    std::string note{};
    std::string updated_at{};  // `updated_at`, else `synced_at`
};

// The counts the caller stores as text: an absent count stays absent (shown as "--" or stored
// empty), which a zero would hide.
struct OfficialEmailQuota {
    std::optional<std::int64_t> remaining_count{};
    std::int64_t pending_delivery_count = 0;  // 0 when absent
    std::optional<std::int64_t> pdf_max_bytes{};
};

// An e-mail configuration as exchanged with the service: never with a password.
struct EmailConfig {
    std::string provider{};
    std::string email_address{};
    std::string smtp_server{};
    std::string smtp_port{};  // text, as the local configuration keeps it; empty when unset
    bool use_ssl = false;
    bool is_active = false;
};

struct EmailConfigs {
    std::vector<EmailConfig> configs{};
    EmailConfig config{};  // the active one
};

struct LoginResult {
    std::string device_id{};
    std::string device_token{};
    std::string account_username{};
};

struct AccountProfile {
    std::string username{};
    std::string phone{};
    std::string email{};
};

// The AI allowance: either the remaining count, or the total and the used count.
struct AiPolicy {
    std::optional<std::int64_t> remaining_quota{};
    std::optional<std::int64_t> total_quota{};
    std::optional<std::int64_t> used_count{};
};

struct ManualEntryBootstrap {
    std::vector<InvoiceSubject> subjects{};
    std::vector<Product> products{};
    std::vector<QrCode> qrcodes{};
    AiPolicy ai_policy{};
};

struct BuyerSuggestion {
    std::string name{};
    std::string tax_id{};
    std::vector<std::string> emails{};
};

struct AiJobCreated {
    std::string job_id{};
    AiPolicy ai_policy{};
};

struct AiJob {
    std::string status{};  // "succeeded", "busy", "failed" or a still-running state
    // The recognition result: a loosely shaped record whose alternative keys the manual-entry
    // rules read, so it stays JSON.
    nlohmann::json result = nlohmann::json::object();
    std::string error_message{};
};

struct OfficialEmailReservation {
    std::string reservation_id{};
    std::int64_t reserved_count = 0;
    OfficialEmailQuota quota{};
};

struct UploadAuthorization {
    std::string key{};
    std::string upload_url{};
    std::string upload_token{};
};

struct ResendPreparation {
    std::string status{};  // "queued" or "upload_required"
    std::string reservation_id{};
    OfficialEmailQuota quota{};
};

// The `ok`/`error` answer of task saves and result uploads.
struct OkReply {
    bool ok = false;
    std::string error{};
};

void from_json(const nlohmann::json& j, SubjectSummary& value);
void from_json(const nlohmann::json& j, Buyer& value);
void from_json(const nlohmann::json& j, InvoiceRequest& value);
void from_json(const nlohmann::json& j, InvoiceTask& value);
void from_json(const nlohmann::json& j, TaskEvent& value);
void from_json(const nlohmann::json& j, TaskEvents& value);
void from_json(const nlohmann::json& j, InvoiceSubject& value);
void from_json(const nlohmann::json& j, Product& value);
void from_json(const nlohmann::json& j, QrCode& value);
void from_json(const nlohmann::json& j, TaxRegion& value);
void from_json(const nlohmann::json& j, SidebarAnnouncement& value);
void from_json(const nlohmann::json& j, SupportContact& value);
void from_json(const nlohmann::json& j, OfficialEmailQuota& value);
void from_json(const nlohmann::json& j, EmailConfig& value);
void from_json(const nlohmann::json& j, EmailConfigs& value);
void from_json(const nlohmann::json& j, LoginResult& value);
void from_json(const nlohmann::json& j, AccountProfile& value);
void from_json(const nlohmann::json& j, AiPolicy& value);
void from_json(const nlohmann::json& j, ManualEntryBootstrap& value);
void from_json(const nlohmann::json& j, BuyerSuggestion& value);
void from_json(const nlohmann::json& j, AiJobCreated& value);
void from_json(const nlohmann::json& j, AiJob& value);
void from_json(const nlohmann::json& j, OfficialEmailReservation& value);
void from_json(const nlohmann::json& j, UploadAuthorization& value);
void from_json(const nlohmann::json& j, ResendPreparation& value);
void from_json(const nlohmann::json& j, OkReply& value);

}  // namespace kestrova::api
