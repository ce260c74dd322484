#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/invoice_subject.h"
#include "model/invoice_task.h"

// The bank details a run checks before it starts and completes in each task before its turn.
namespace kestrova::issuing {

// The cached invoice subject of that (trimmed) name, or nothing.
using SubjectByName = std::function<std::optional<model::InvoiceSubject>(const std::string&)>;

// The check before a run: empty when every task with an invoice subject has its bank details (in
// the task or in the subject cache) or has them preset on the tax site, else the message naming
// the subjects that lack them. A subject preset in the cache marks its tasks preset.
std::string check_run_bank_details(std::vector<model::InvoiceTask>& tasks,
                                   const SubjectByName& subject_by_name);

// Before each task: a task that is neither preset nor has both bank fields takes the cache's
// preset flag, or else the fields it lacks from the cache.
void fill_task_bank_fields(model::InvoiceTask& task, const SubjectByName& subject_by_name);

}  // namespace kestrova::issuing
