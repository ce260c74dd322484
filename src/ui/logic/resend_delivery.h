#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/invoice_task.h"
#include "store/client_store.h"
#include "ui/logic/invoice_resend.h"

// A resend from the history is a delivery of its own: recorded as sending when it starts, sent
// or failed (with the message) when it ends, so the history shows how it went and a client that
// ends during it sends it again at the next start.
namespace kestrova::ui {

// Records the delivery of the resend (to the recipient when given, else to the task's address;
// delivery_type RESEND_ORIGINAL or RESEND_CHANGED) as sending, and answers the work wrapped so
// that its result is recorded too. Call it where the resend was accepted, before starting work.
std::function<ResendResult()> recorded_resend(std::function<ResendResult()> work,
                                              const store::ClientStore& store,
                                              const model::InvoiceTask& task, bool official,
                                              const std::optional<std::string>& recipient,
                                              const std::string& delivery_type);

}  // namespace kestrova::ui
