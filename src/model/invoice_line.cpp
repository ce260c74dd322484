#include "model/invoice_line.h"

#include "model/record_reading.h"

namespace kestrova::model {
namespace {

using reading::raw_text;

template <typename Json>
Json line_json(const InvoiceLine& line) {
    if (line.malformed) return Json(nullptr);
    return Json{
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

}  // namespace

void to_json(nlohmann::json& json, const InvoiceLine& line) {
    json = line_json<nlohmann::json>(line);
}

void to_json(nlohmann::ordered_json& json, const InvoiceLine& line) {
    json = line_json<nlohmann::ordered_json>(line);
}

void from_json(const nlohmann::json& json, InvoiceLine& line) {
    line = InvoiceLine{};
    line.unit.clear();
    if (!json.is_object()) {
        line.malformed = true;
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

std::vector<InvoiceLine> invoice_lines_from_json(const nlohmann::json& items) {
    std::vector<InvoiceLine> lines;
    if (!items.is_array()) return lines;
    for (const nlohmann::json& item : items) {
        if (item.is_object()) lines.push_back(item.get<InvoiceLine>());
    }
    return lines;
}

std::vector<InvoiceLine> invoice_lines_keeping_places(const nlohmann::json& items) {
    std::vector<InvoiceLine> lines;
    if (!items.is_array()) return lines;
    for (const nlohmann::json& item : items) lines.push_back(item.get<InvoiceLine>());
    return lines;
}

}  // namespace kestrova::model
