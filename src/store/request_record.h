#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/task_record.h"

namespace kestrova::store {

// Local review states of a request.
inline constexpr const char* REQUEST_SUBMITTED = "submitted";
inline constexpr const char* REQUEST_APPROVED_LOCAL = "approved_local";
inline constexpr const char* REQUEST_SYNC_FAILED = "sync_failed";
inline constexpr const char* REQUEST_SYNCED = "synced";

struct RequestBuyer {
    std::string name;
    std::string tax_id;
    std::string email;
    std::string phone;

    bool operator==(const RequestBuyer&) const = default;
};

// A buyer's invoice request as the service sent it. The typed fields are what the client reads;
// `record` is the whole received object (with `local_status`), kept so that keys the client does
// not know pass through unchanged.
struct InvoiceRequest {
    std::string id;
    RequestBuyer buyer;
    std::vector<TaskItem> items;
    std::string total_amount;
    std::string note;
    std::string created_at;
    std::string invoice_subject_id;
    std::string invoice_subject_name;
    std::string account_username;
    std::string local_status;
    nlohmann::json record;
};

// Reads the typed fields from a request object; members of the wrong type count as empty.
InvoiceRequest request_from_record(nlohmann::json record);

void to_json(nlohmann::json& json, const InvoiceRequest& request);
void from_json(const nlohmann::json& json, InvoiceRequest& request);

// One approval waiting to be sent (`queued_approvals`); `payload` carries `local_operation_id`,
// `request_id` and `attempts`.
struct QueuedApproval {
    std::string local_operation_id;
    std::string request_id;
    int attempts = 0;
    nlohmann::json payload;
};

// The payload as it is sent.
void to_json(nlohmann::json& json, const QueuedApproval& approval);

}  // namespace kestrova::store
