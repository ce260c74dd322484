#include "invoice/line_arithmetic.h"

#include "core/text.h"

namespace kestrova::invoice {
namespace {

const Decimal ZERO;
const Decimal ONE(1);

// Amount / quantity at the working precision, then to 6 places. The quantity is never zero here.
Decimal unit_price_from_amount(const Decimal& amount, const Decimal& quantity) {
    return Decimal::divide(amount, quantity)->quantize(UNIT_PRICE_QUANT, UNIT_PRICE_ROUNDING);
}

}  // namespace

LineAmounts recalculate_invoice_line(std::string_view quantity_text,
                                     std::string_view unit_price_text, std::string_view amount_text,
                                     bool prefer_amount) {
    std::optional<Decimal> quantity = decimal_or_none(quantity_text);
    if (!quantity || *quantity <= ZERO) quantity = ONE;
    const std::optional<Decimal> unit_price = decimal_or_none(unit_price_text);
    const std::optional<Decimal> amount = decimal_or_none(amount_text);
    const bool amount_positive = amount && *amount > ZERO;

    Decimal price_result;
    Decimal amount_result;
    if (amount_positive && (prefer_amount || !unit_price || *unit_price <= ZERO)) {
        price_result = unit_price_from_amount(*amount, *quantity);
        amount_result = amount->quantize(MONEY_QUANT, MONEY_ROUNDING);
    } else if (unit_price && *unit_price > ZERO) {
        price_result = unit_price->quantize(UNIT_PRICE_QUANT, UNIT_PRICE_ROUNDING);
        // The product is rounded to the 28-digit working precision before it goes to cents, as
        // in a standard decimal context, so results agree with it to the last digit.
        amount_result =
            (*quantity * price_result).round_to_precision().quantize(MONEY_QUANT, MONEY_ROUNDING);
    }
    return LineAmounts{quantity->to_display_string(), price_result.to_display_string(),
                       amount_result.to_display_string()};
}

NormalizedLines normalize_task_edit_items(const std::vector<InvoiceLine>& items,
                                          std::string_view total_amount, bool prefer_single_total) {
    std::vector<const InvoiceLine*> usable;
    for (const InvoiceLine& line : items) {
        if (!core::trim(line.product_name).empty()) usable.push_back(&line);
    }
    const std::optional<Decimal> total = decimal_or_none(total_amount);
    const bool single_total = prefer_single_total && total && *total > ZERO && usable.size() == 1;

    NormalizedLines result;
    Decimal sum;
    for (const InvoiceLine* line : usable) {
        LineAmounts amounts;
        if (single_total) {
            const LineAmounts from_total =
                recalculate_invoice_line(line->quantity, "", total_amount, true);
            amounts = recalculate_invoice_line(from_total.quantity, from_total.unit_price,
                                               from_total.amount, true);
        } else {
            amounts = recalculate_invoice_line(line->quantity, line->unit_price, line->amount);
        }
        if (const std::optional<Decimal> amount = decimal_or_none(amounts.amount)) {
            sum = (sum + *amount).round_to_precision();
        }
        InvoiceLine cleaned = with_trimmed_texts(*line);
        cleaned.quantity = std::move(amounts.quantity);
        cleaned.unit_price = std::move(amounts.unit_price);
        cleaned.amount = std::move(amounts.amount);
        result.items.push_back(std::move(cleaned));
    }
    result.total_amount = sum.quantize(MONEY_QUANT, MONEY_ROUNDING).to_display_string();
    return result;
}

}  // namespace kestrova::invoice
