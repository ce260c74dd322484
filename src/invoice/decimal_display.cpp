#include "invoice/decimal_display.h"

#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/text.h"
#include "invoice/decimal.h"

namespace kestrova::invoice {

std::string format_decimal_display(std::string_view text) {
    std::string trimmed = core::trim(text);
    if (trimmed.empty()) return trimmed;
    const std::optional<Decimal> value = Decimal::parse(trimmed);
    if (!value) return trimmed;
    return value->to_display_string();
}

std::string format_quantity_display(std::string_view text) { return format_decimal_display(text); }

namespace detail {
std::string format_decimal_json(const nlohmann::json& value) {
    return format_decimal_display(core::json_text(value));
}
}  // namespace detail

}  // namespace kestrova::invoice
