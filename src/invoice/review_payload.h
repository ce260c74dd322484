#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "invoice/invoice_line.h"
#include "invoice/line_arithmetic.h"

// The review payload: the merchant's version of a buyer's invoice request, sent to the service to
// save or approve it, and compared with the service's answer before that answer replaces the local
// copy. Requests are the service's records as received (kept whole, unknown keys included), so the
// operations here read them as JSON.
namespace kestrova::invoice {

// The buyer fields, total, note and lines of a review. Absent means "not given": an absent payload
// key stays out of the JSON form and is skipped by comparing and applying (so a payload stored by
// an older client still works); an absent override keeps the request's value, while a given one,
// even empty, replaces it.
struct ReviewFields {
    std::optional<std::string> buyer_name = std::nullopt;
    std::optional<std::string> buyer_tax_id = std::nullopt;
    std::optional<std::string> buyer_email = std::nullopt;
    std::optional<std::string> buyer_phone = std::nullopt;
    std::optional<std::string> total_amount = std::nullopt;
    std::optional<std::string> note = std::nullopt;
    std::optional<std::vector<InvoiceLine>> items = std::nullopt;

    bool operator==(const ReviewFields&) const = default;
};

// The editor's values for build_review_payload.
using ReviewOverrides = ReviewFields;

struct ReviewPayload : ReviewFields {
    // Set where the payload is sent: the request it belongs to, and the approval queue's
    // operation id that makes a resent approval recognisable.
    std::optional<std::string> request_id = std::nullopt;
    std::optional<std::string> local_operation_id = std::nullopt;

    bool operator==(const ReviewPayload&) const = default;
};

void to_json(nlohmann::json& json, const ReviewPayload& payload);
// Reads the keys present; text keys by their text form; `items` only when it is a list (its
// object elements, see invoice_lines_from_json).
void from_json(const nlohmann::json& json, ReviewPayload& payload);

// The payload of a request with the editor's overrides. Edited lines are normalised with the
// single-total rule (normalize_review_edit_items) and then decide the total; without edited lines
// the request's own lines go out as the service sent them, with defaults for empty values.
ReviewPayload build_review_payload(const nlohmann::json& request,
                                   const ReviewOverrides& overrides = {});

// normalize_task_edit_items with the single-total rule on.
NormalizedLines normalize_review_edit_items(const std::vector<InvoiceLine>& items,
                                            std::string_view total_amount = "");

// A copy of the request with the payload's buyer fields, total, note and lines applied.
nlohmann::json apply_review_payload_to_request(const nlohmann::json& request,
                                               const ReviewPayload& payload);

// Whether the request the service saved reflects the payload: buyer fields and note by text,
// total and each line's quantity, unit price and amount by number (120 matches 120.00). Product
// texts are not compared: the service may replace them by its canonical names.
bool request_matches_review_payload(const nlohmann::json& saved_request,
                                    const ReviewPayload& payload);

}  // namespace kestrova::invoice
