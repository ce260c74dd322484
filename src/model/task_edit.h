#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/invoice_line.h"

namespace kestrova::model {

// A change to the editable members of a task: what the task editor typed, what the store writes
// and what the service's task save receives. A member left empty is not changed; the service's
// save always sends its six members (buyer_name to items), an empty one as "" or [].
struct TaskEdit {
    std::optional<std::string> buyer_name{};
    std::optional<std::string> buyer_tax_id{};
    std::optional<std::string> buyer_email{};
    std::optional<std::string> total_amount{};
    std::optional<std::string> note{};
    std::optional<std::vector<InvoiceLine>> items{};
    // Local only: never sent with the service's save.
    std::optional<std::string> invoice_subject_name{};
    std::optional<std::string> invoice_subject_tax_id{};
    std::optional<std::string> invoice_subject_province{};
    std::optional<std::string> invoice_subject_bank_name{};
    std::optional<std::string> invoice_subject_bank_account{};
    std::optional<std::string> local_pdf_path{};

    bool operator==(const TaskEdit&) const = default;
};

}  // namespace kestrova::model
