#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/email_config.h"
#include "model/invoice_subject.h"
#include "model/official_email_quota.h"
#include "model/product.h"
#include "model/qr_code.h"

// The shapes of replies that only the API client reads; the service's records themselves are
// those of the model library. Members the service leaves out read as empty.
namespace kestrova::api {

struct EmailConfigs {
    std::vector<model::CloudEmailConfig> configs{};
    model::CloudEmailConfig config{};  // the active one; empty members when the reply has none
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
    std::vector<model::InvoiceSubject> subjects{};
    std::vector<model::Product> products{};
    std::vector<model::QrCode> qrcodes{};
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
    model::OfficialEmailQuota quota{};
};

struct UploadAuthorization {
    std::string key{};
    std::string upload_url{};
    std::string upload_token{};
};

struct ResendPreparation {
    std::string status{};  // "queued" or "upload_required"
    std::string reservation_id{};
    // Absent when the reply carries none (the stored quota then stays as it is).
    std::optional<model::OfficialEmailQuota> quota{};
};

// The reply's `quota` when it is an object; nothing otherwise.
std::optional<model::OfficialEmailQuota> optional_quota(const nlohmann::json& reply);

// The `ok`/`error` answer of task saves and result uploads.
struct OkReply {
    bool ok = false;
    std::string error{};
};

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
