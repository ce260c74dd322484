/*
 * Shows an amount as money by way of money_value; text that yields no number comes back trimmed,
 * without "¥".
 */
#include "ui/logic/money_text.h"

#include "core/text.h"

namespace kestrova::ui {

std::optional<invoice::Decimal> money_value(std::string_view amount) {
    const std::string trimmed = core::trim(amount);
    if (trimmed.empty()) return std::nullopt;
    return invoice::Decimal::parse(trimmed);
}

std::string money_text(const invoice::Decimal& amount) {
    // A tie goes to the even last digit: 0.125 gives "¥0.12", 0.135 gives "¥0.14".
    return "¥" + amount.quantize(-2, invoice::Rounding::half_even).to_plain_string();
}

std::string money_text(std::string_view amount) {
    const std::optional<invoice::Decimal> value = money_value(amount);
    if (!value) return core::trim(amount);
    return money_text(*value);
}

}  // namespace kestrova::ui
