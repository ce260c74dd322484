#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

#include "invoice/invoice_line.h"
#include "invoice/line_arithmetic.h"
#include "model/invoice_request.h"
#include "model/review_payload.h"

// The review payload: the merchant's version of a buyer's invoice request, sent to the service to
// save or approve it, and compared with the service's answer before that answer replaces the local
// copy.
namespace kestrova::invoice {

using model::ReviewPayload;

// The editor's values for build_review_payload: an absent member keeps the request's value, while
// a given one, even empty, replaces it (request_id and local_operation_id are not read).
using ReviewOverrides = model::ReviewPayload;

// A request whose own lines cannot be approved as they are; the text tells the merchant why.
class ReviewPayloadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The payload of a request with the editor's overrides, every review member present. Edited
// lines are normalised with the single-total rule (normalize_review_edit_items) and then decide
// the total; without edited lines the request's own lines go out as the service sent them, with
// defaults for empty values. An empty amount of the request's own lines is the total only for
// a request of one line; otherwise it is quantity x unit price, and a line where that gives
// nothing (no positive unit price) throws ReviewPayloadError: the total belongs to all lines.
ReviewPayload build_review_payload(const model::InvoiceRequest& request,
                                   const ReviewOverrides& overrides = {});

// normalize_task_edit_items with the single-total rule on.
NormalizedLines normalize_review_edit_items(const std::vector<InvoiceLine>& items,
                                            std::string_view total_amount = "");

// A copy of the request with the payload's buyer fields, total, note and lines applied.
model::InvoiceRequest apply_review_payload_to_request(const model::InvoiceRequest& request,
                                                      const ReviewPayload& payload);

// Whether the request the service saved reflects the payload: buyer fields and note by text,
// total and each line's quantity, unit price and amount by number (120 matches 120.00). Product
// texts are not compared: the service may replace them by its canonical names. Members absent
// from the payload are not compared.
bool request_matches_review_payload(const model::InvoiceRequest& saved_request,
                                    const ReviewPayload& payload);

}  // namespace kestrova::invoice
