#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kestrova::invoice {

inline constexpr const char* DEFAULT_UNIT = "项";

// One line of an invoice as the client passes it around and sends it: every field a string,
// quantity, unit price and amount as decimal texts.
struct InvoiceLine {
    std::string product_id;
    std::string product_name;
    std::string search_keyword;  // the tax site's product search text (e.g. "*服务*A")
    std::string spec;
    std::string unit = DEFAULT_UNIT;
    std::string quantity;
    std::string unit_price;
    std::string amount;

    bool operator==(const InvoiceLine&) const = default;
};

void to_json(nlohmann::json& json, const InvoiceLine& line);
// Reads a line record loosely: each key's text form as it is (numbers in their shortest form,
// untrimmed); a missing or null key gives an empty string, also for `unit`.
void from_json(const nlohmann::json& json, InvoiceLine& line);

// The line with product id, name, search keyword, spec and unit trimmed, an empty unit made "项";
// quantity, unit price and amount are left as they are.
InvoiceLine with_trimmed_texts(InvoiceLine line);

// The text trimmed, or the fallback when that leaves nothing.
std::string trimmed_or(std::string_view text, std::string_view fallback);

// The line records of a JSON value: the objects of a list, in order; elements that are not
// objects are skipped and anything but a list gives no lines.
std::vector<InvoiceLine> invoice_lines_from_json(const nlohmann::json& items);

}  // namespace kestrova::invoice
