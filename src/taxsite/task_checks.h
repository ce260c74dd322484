#pragma once

#include <string>

#include "model/invoice_task.h"

// What a task must satisfy before the tax site sees it.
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

}  // namespace kestrova::taxsite
