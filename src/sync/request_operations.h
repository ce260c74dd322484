#pragma once

#include <string>
#include <vector>

#include "model/review_payload.h"
#include "sync/step_context.h"

// The review section's service operations. Each runs on the caller's thread (the engine runs them
// on threads of their own) and reports only through queue messages.
namespace kestrova::sync {

// Saves the merchant's version of a request; with approve_after_save, approves it after a
// matching reply. The service's reply replaces the local request only when it reflects the
// payload (and names this request). Posts `request_saved`, `request_save_mismatch` or
// `request_save_failed`; with approval `request_approved` or `request_approve_failed`. Failure
// records carry `request_id` and `message`.
void save_request_to_server(const StepContext& context, const std::string& request_id,
                            const model::ReviewPayload& payload, bool approve_after_save);

// Deletes the requests in order; each deleted one leaves the review list. Posts
// `requests_deleted` with `count`, or `requests_delete_failed` with `count` and `message` when
// any failed.
void delete_requests_from_server(const StepContext& context,
                                 const std::vector<std::string>& request_ids);

}  // namespace kestrova::sync
