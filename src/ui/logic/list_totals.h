#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/logic/list_search.h"

// The line under each list: how many rows it shows and for how much, and the same of the rows
// ticked (or selected) among them.
namespace kestrova::ui {

struct ListTotals {
    std::size_t shown = 0;
    std::int64_t shown_cents = 0;
    std::size_t ticked = 0;
    std::int64_t ticked_cents = 0;
};

// The totals of the shown rows (positions into rows), ticked telling which of them are ticked.
ListTotals list_totals(const std::vector<ListRowKey>& rows, const std::vector<std::size_t>& shown,
                       const std::function<bool(std::size_t)>& ticked);

// "共 {n} 条，合计 ¥{sum}    已选 {m} 条，合计 ¥{sum}".
std::string list_totals_text(const ListTotals& totals);

}  // namespace kestrova::ui
