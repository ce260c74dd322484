#include "model/product.h"

#include "model/flags.h"
#include "model/record_reading.h"

namespace kestrova::model {

void from_json(const nlohmann::json& json, Product& p) {
    using reading::has_value;
    using reading::trimmed_text;
    const Product defaults;
    p.id = reading::first_trimmed(json, {"public_id", "id"});
    p.name = reading::first_trimmed(json, {"name", "product_name"});
    p.search_keyword = trimmed_text(json, "search_keyword");
    p.spec = trimmed_text(json, "spec");
    p.unit = trimmed_text(json, "unit");
    if (p.unit.empty()) p.unit = defaults.unit;
    p.default_quantity = has_value(json, "default_quantity")
                             ? trimmed_text(json, "default_quantity")
                             : defaults.default_quantity;
    p.default_unit_price = has_value(json, "default_unit_price")
                               ? trimmed_text(json, "default_unit_price")
                               : defaults.default_unit_price;
    p.allow_quantity_edit = flag_member(json, "allow_quantity_edit", defaults.allow_quantity_edit);
    p.allow_price_edit = flag_member(json, "allow_price_edit", defaults.allow_price_edit);
    p.allow_amount_edit = flag_member(json, "allow_amount_edit", defaults.allow_amount_edit);
    p.synced_at = trimmed_text(json, "synced_at");
}

void to_json(nlohmann::json& json, const Product& p) {
    json = nlohmann::json{{"id", p.id},
                          {"name", p.name},
                          {"search_keyword", p.search_keyword},
                          {"spec", p.spec},
                          {"unit", p.unit},
                          {"default_quantity", p.default_quantity},
                          {"default_unit_price", p.default_unit_price},
                          {"allow_quantity_edit", p.allow_quantity_edit},
                          {"allow_price_edit", p.allow_price_edit},
                          {"allow_amount_edit", p.allow_amount_edit},
                          {"synced_at", p.synced_at}};
}

}  // namespace kestrova::model
