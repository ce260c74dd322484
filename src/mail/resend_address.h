#pragma once

#include <string>
#include <string_view>

#include "model/invoice_task.h"

// The address an invoice is mailed to again from the history.
namespace kestrova::mail {

// The text without blanks at its ends when it is an address: split at the last "@", a non-empty
// local part and a domain that contains "." without beginning or ending with one. Anything else
// gives "" (invalid). Letter case stays as typed.
std::string normalize_resend_email(std::string_view text);

// A copy of the task whose buyer_email is the address after the rule above; the task given is
// left as it is.
model::InvoiceTask task_with_resend_email(const model::InvoiceTask& task, std::string_view email);

}  // namespace kestrova::mail
