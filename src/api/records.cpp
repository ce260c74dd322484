#include "api/records.h"

#include "core/json_fields.h"
#include "model/flags.h"
#include "model/record_reading.h"

namespace kestrova::api {
namespace {

using model::reading::object_member;
using model::reading::optional_integer;
using model::reading::raw_text;
using model::reading::record_of;
using model::reading::records_of;

}  // namespace

void from_json(const nlohmann::json& j, EmailConfigs& value) {
    value.configs = records_of<model::CloudEmailConfig>(j, "configs");
    value.config = record_of<model::CloudEmailConfig>(j, "config");
}

void from_json(const nlohmann::json& j, LoginResult& value) {
    value.device_id = raw_text(j, "device_id");
    value.device_token = raw_text(j, "device_token");
    value.account_username = raw_text(object_member(j, "account"), "username");
}

void from_json(const nlohmann::json& j, AccountProfile& value) {
    value.username = raw_text(j, "username");
    value.phone = raw_text(j, "phone");
    value.email = raw_text(j, "email");
}

void from_json(const nlohmann::json& j, AiPolicy& value) {
    value.remaining_quota = optional_integer(j, "remaining_quota");
    value.total_quota = optional_integer(j, "total_quota");
    value.used_count = optional_integer(j, "used_count");
}

void from_json(const nlohmann::json& j, ManualEntryBootstrap& value) {
    value.subjects = records_of<model::InvoiceSubject>(j, "subjects");
    value.products = records_of<model::Product>(j, "products");
    value.qrcodes = records_of<model::QrCode>(j, "qrcodes");
    value.ai_policy = record_of<AiPolicy>(j, "ai_policy");
}

void from_json(const nlohmann::json& j, BuyerSuggestion& value) {
    value.name = raw_text(j, "name");
    value.tax_id = raw_text(j, "tax_id");
    value.emails.clear();
    if (j.is_object() && j.contains("emails") && j["emails"].is_array()) {
        for (const auto& email : j["emails"]) {
            if (std::string address = core::json_text(email); !address.empty())
                value.emails.push_back(address);
        }
    }
}

void from_json(const nlohmann::json& j, AiJobCreated& value) {
    value.job_id = raw_text(j, "job_id");
    value.ai_policy = record_of<AiPolicy>(j, "ai_policy");
}

void from_json(const nlohmann::json& j, AiJob& value) {
    value.status = raw_text(j, "status");
    value.result = object_member(j, "result");
    value.error_message = raw_text(j, "error_message");
}

void from_json(const nlohmann::json& j, OfficialEmailReservation& value) {
    value.reservation_id = raw_text(j, "reservation_id");
    value.reserved_count = core::integer_field(j, "reserved_count", 0);
    value.quota = record_of<model::OfficialEmailQuota>(j, "quota");
}

void from_json(const nlohmann::json& j, UploadAuthorization& value) {
    value.key = raw_text(j, "key");
    value.upload_url = raw_text(j, "upload_url");
    value.upload_token = raw_text(j, "upload_token");
}

std::optional<model::OfficialEmailQuota> optional_quota(const nlohmann::json& reply) {
    if (!reply.is_object() || !reply.contains("quota") || !reply["quota"].is_object()) return {};
    return reply["quota"].get<model::OfficialEmailQuota>();
}

void from_json(const nlohmann::json& j, ResendPreparation& value) {
    value.status = raw_text(j, "status");
    value.reservation_id = raw_text(j, "reservation_id");
    value.quota = optional_quota(j);
}

void from_json(const nlohmann::json& j, OkReply& value) {
    value.ok = model::flag_member(j, "ok", false);
    value.error = raw_text(j, "error");
}

}  // namespace kestrova::api
