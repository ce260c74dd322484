#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/invoice_line.h"

namespace kestrova::model {

// Local review states of a request (the store adds one to every request it returns).
inline constexpr const char* REQUEST_SUBMITTED = "submitted";
inline constexpr const char* REQUEST_APPROVED_LOCAL = "approved_local";
inline constexpr const char* REQUEST_SYNC_FAILED = "sync_failed";
inline constexpr const char* REQUEST_SYNCED = "synced";

struct Buyer {
    std::string name{};
    std::string tax_id{};
    std::string email{};
    std::string phone{};

    bool operator==(const Buyer&) const = default;
};

// A buyer's invoice request. The typed members are what the client reads, texts trimmed; a
// `buyer`, `invoice_subject` or `account` that is no object reads as empty, and only the object
// elements of `items` are lines. `source` is the object exactly as the service sent it: the store
// keeps it whole, so members the client does not know pass through unchanged.
struct InvoiceRequest {
    std::string id{};
    Buyer buyer{};
    std::vector<InvoiceLine> items{};
    std::string total_amount{};
    std::string note{};
    std::string created_at{};
    // The requested subject: its `id`, else its `public_id`.
    std::string invoice_subject_id{};
    std::string invoice_subject_name{};
    std::string invoice_subject_tax_id{};
    std::string account_username{};
    // Added by the store on every read; never sent.
    std::string local_status{};
    nlohmann::json source = nlohmann::json::object();
};

// The typed members alone (not `source`).
bool same_request_fields(const InvoiceRequest& a, const InvoiceRequest& b);

void from_json(const nlohmann::json& json, InvoiceRequest& request);
// The typed members alone, `source` left empty: for lists, which show a few members and never
// write the record back, so they need no copy of the whole object.
InvoiceRequest request_fields(const nlohmann::json& json);
// The request as a service record: `source` with every typed member that differs from what
// `source` itself reads as written over it, so an unchanged request gives `source` exactly.
// `local_status` is never part of it.
void to_json(nlohmann::json& json, const InvoiceRequest& request);

}  // namespace kestrova::model
