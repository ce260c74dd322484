/*
 * Sums the cents already held in the row keys, over the shown positions only, so a ticked row
 * hidden by the filter is not counted.
 */
#include "ui/logic/list_totals.h"

namespace kestrova::ui {

ListTotals list_totals(const std::vector<ListRowKey>& rows, const std::vector<std::size_t>& shown,
                       const std::function<bool(std::size_t)>& ticked) {
    ListTotals totals;
    for (const std::size_t index : shown) {
        const std::int64_t cents = rows[index].cents;
        ++totals.shown;
        totals.shown_cents += cents;
        // An empty function counts nothing as ticked. Positions aren't range-checked, so shown
        // must come from these same rows.
        if (ticked && ticked(index)) {
            ++totals.ticked;
            totals.ticked_cents += cents;
        }
    }
    return totals;
}

std::string list_totals_text(const ListTotals& totals) {
    return "共 " + std::to_string(totals.shown) + " 条，合计 " + cents_text(totals.shown_cents) +
           "    已选 " + std::to_string(totals.ticked) + " 条，合计 " +
           cents_text(totals.ticked_cents);
}

}  // namespace kestrova::ui
