#include "invoice/invoice_line.h"

#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/text.h"

namespace kestrova::invoice {
namespace {

std::string raw_text(const nlohmann::json& json, const char* key) {
    const auto found = json.find(key);
    return found == json.end() ? std::string() : core::json_text(*found);
}

}  // namespace

void to_json(nlohmann::json& json, const InvoiceLine& line) {
    json = nlohmann::json{
        {"product_id", line.product_id},
        {"product_name", line.product_name},
        {"search_keyword", line.search_keyword},
        {"spec", line.spec},
        {"unit", line.unit},
        {"quantity", line.quantity},
        {"unit_price", line.unit_price},
        {"amount", line.amount},
    };
}

void from_json(const nlohmann::json& json, InvoiceLine& line) {
    if (!json.is_object()) {
        line = InvoiceLine{};
        line.unit.clear();
        return;
    }
    line.product_id = raw_text(json, "product_id");
    line.product_name = raw_text(json, "product_name");
    line.search_keyword = raw_text(json, "search_keyword");
    line.spec = raw_text(json, "spec");
    line.unit = raw_text(json, "unit");
    line.quantity = raw_text(json, "quantity");
    line.unit_price = raw_text(json, "unit_price");
    line.amount = raw_text(json, "amount");
}

InvoiceLine with_trimmed_texts(InvoiceLine line) {
    line.product_id = core::trim(line.product_id);
    line.product_name = core::trim(line.product_name);
    line.search_keyword = core::trim(line.search_keyword);
    line.spec = core::trim(line.spec);
    line.unit = trimmed_or(line.unit, DEFAULT_UNIT);
    return line;
}

std::string trimmed_or(std::string_view text, std::string_view fallback) {
    std::string trimmed = core::trim(text);
    return trimmed.empty() ? std::string(fallback) : trimmed;
}

std::vector<InvoiceLine> invoice_lines_from_json(const nlohmann::json& items) {
    std::vector<InvoiceLine> lines;
    if (!items.is_array()) return lines;
    for (const nlohmann::json& item : items) {
        if (item.is_object()) lines.push_back(item.get<InvoiceLine>());
    }
    return lines;
}

}  // namespace kestrova::invoice
