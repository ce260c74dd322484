#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/invoice_subject.h"
#include "model/invoice_task.h"

// What the auto-invoice runner checks and completes in a task before the tax site sees it.
namespace kestrova::taxsite {

// Empty when the line amounts add up to the task's total (both to cents, half to even), else the
// reason ("商品明细金额合计 2.00 与任务总金额 3.00 不一致", "第 1 条商品明细金额小计无效"). A task
// whose total is not a number or that has no lines is not checked.
std::string validate_task_amount_consistency(const model::InvoiceTask& task);

// Empty when the tax site can take the task, else why not, before anything touches the site: the
// amount consistency above, a task without items, then per item (numbered from 1) what the site's
// form refuses: an amount that is not positive or has more than two decimals, a quantity that is
// not a positive number, no product name to search the catalogue with, or an amount that the
// quantity cannot reach with a unit price the site can show. Each reason names the item, the field
// and the value.
std::string task_refusal_reason(const model::InvoiceTask& task);

// The places of the unit price the site derives and shows.
inline constexpr int SITE_UNIT_PRICE_PLACES = 13;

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

}  // namespace kestrova::taxsite
