#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// How decimals are shown, stored in edited lines and sent to the service: trailing fraction zeros
// removed, whole numbers without a point, never an exponent (88.50 -> "88.5", 120.00 -> "120",
// 1E+2 -> "100"). Text that is not a number comes back unchanged apart from the blanks around it;
// absent or blank gives "".
namespace kestrova::invoice {

std::string format_decimal_display(std::string_view text);

// Quantities are shown by the same rule.
std::string format_quantity_display(std::string_view text);

namespace detail {
std::string format_decimal_json(const nlohmann::json& value);
}

// The display of any JSON value's text form (strings as they are, numbers in their shortest
// form, null as ""). A template, so that a string argument never converts to a JSON value.
template <std::same_as<nlohmann::json> Json>
std::string format_decimal_display(const Json& value) {
    return detail::format_decimal_json(value);
}

template <std::same_as<nlohmann::json> Json>
std::string format_quantity_display(const Json& value) {
    return detail::format_decimal_json(value);
}

}  // namespace kestrova::invoice
