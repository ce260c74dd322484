#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/invoice_line.h"

namespace kestrova::model {

// The merchant's version of a buyer's invoice request: what saving and approving send, and what
// the approval queue keeps. Absent means "not given": an absent member stays out of the JSON form
// and is skipped by comparing and applying, so a payload stored by an older client still works.
struct ReviewPayload {
    std::optional<std::string> buyer_name = std::nullopt;
    std::optional<std::string> buyer_tax_id = std::nullopt;
    std::optional<std::string> buyer_email = std::nullopt;
    std::optional<std::string> buyer_phone = std::nullopt;
    std::optional<std::string> total_amount = std::nullopt;
    std::optional<std::string> note = std::nullopt;
    std::optional<std::vector<InvoiceLine>> items = std::nullopt;
    // Set where the payload is sent: the request it belongs to, and the approval queue's
    // operation id that makes a resent approval recognisable.
    std::optional<std::string> request_id = std::nullopt;
    std::optional<std::string> local_operation_id = std::nullopt;

    bool operator==(const ReviewPayload&) const = default;
};

// The members present, in the service's order: the seven review members, then request_id and
// local_operation_id.
void to_json(nlohmann::json& json, const ReviewPayload& payload);
void to_json(nlohmann::ordered_json& json, const ReviewPayload& payload);
// Reads the members present; texts by their text form; `items` only when it is a list (its
// object elements).
void from_json(const nlohmann::json& json, ReviewPayload& payload);

// An approval waiting in the local queue to be sent. The payload carries the same request id and
// operation id; attempts counts the earlier failed sends.
struct QueuedApproval {
    std::string local_operation_id{};
    std::string request_id{};
    std::int64_t attempts = 0;
    ReviewPayload payload{};

    bool operator==(const QueuedApproval&) const = default;
};

}  // namespace kestrova::model
