#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "invoice/decimal.h"

// Amounts in the lists: "¥" and two decimals (120.5 -> "¥120.50").
namespace kestrova::ui {

// Text that is not a number is shown as it is; blank gives "".
std::string money_text(std::string_view amount);

// A decimal as money: "¥" and two decimals, rounded half to even.
std::string money_text(const invoice::Decimal& amount);

// The amount as a number, or nothing for a blank or unreadable text.
std::optional<invoice::Decimal> money_value(std::string_view amount);

}  // namespace kestrova::ui
