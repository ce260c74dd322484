#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice/decimal.h"
#include "invoice/invoice_line.h"

// How quantity, unit price and amount of invoice lines are made consistent. Every place that edits
// or sends a line goes through these, so a line computes the same everywhere.
namespace kestrova::invoice {

// Amounts (line amounts and totals) have 2 places, rounded half to even; unit prices 6 places,
// rounded half up; quantities are never rounded.
inline const Decimal MONEY_QUANT{Decimal::Coefficient(1), -2};
inline const Decimal UNIT_PRICE_QUANT{Decimal::Coefficient(1), -6};
inline constexpr Rounding MONEY_ROUNDING = Rounding::half_even;
inline constexpr Rounding UNIT_PRICE_ROUNDING = Rounding::half_up;

// Quantity, unit price and amount of one line in display form.
struct LineAmounts {
    std::string quantity;
    std::string unit_price;
    std::string amount;

    bool operator==(const LineAmounts&) const = default;
};

// A quantity that is absent, not a number or not above 0 counts as 1. Without prefer_amount a
// positive unit price wins and the amount follows from it (quantity x price, to cents); the unit
// price is derived from the amount (amount / quantity, to 6 places) only when there is no
// positive price. With prefer_amount a positive amount wins. Neither positive gives 0 and 0.
LineAmounts recalculate_invoice_line(std::string_view quantity, std::string_view unit_price,
                                     std::string_view amount, bool prefer_amount = false);

struct NormalizedLines {
    std::vector<InvoiceLine> items;
    std::string total_amount;  // display form

    bool operator==(const NormalizedLines&) const = default;
};

// Cleans an edited list of lines: lines without a product name are dropped, text fields are
// trimmed (an empty unit becomes "项"), every line is recalculated, and the total is the sum of
// the line amounts. With prefer_single_total, a total above 0 and exactly one named line, that
// line's amount becomes the total and its unit price is derived from it.
NormalizedLines normalize_task_edit_items(const std::vector<InvoiceLine>& items,
                                          std::string_view total_amount = "",
                                          bool prefer_single_total = false);

}  // namespace kestrova::invoice
