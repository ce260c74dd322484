#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "model/invoice_line.h"

namespace kestrova::model {

// A product or service the merchant invoices. Read from the service's form: `id` is its
// `public_id`, else `id`; `name` its `name`, else its `product_name`; texts trimmed; an empty
// `unit` is "项"; `default_quantity` "1" and `default_unit_price` "0" only when absent or null
// (an empty text stays empty); the edit flags
// with truthy, a null flag false, an absent one its default (quantity no, price and amount yes).
// The member initialisers are those defaults.
struct Product {
    std::string id{};
    std::string name{};
    std::string search_keyword{};
    std::string spec{};
    std::string unit = DEFAULT_UNIT;
    std::string default_quantity = "1";
    std::string default_unit_price = "0";
    bool allow_quantity_edit = false;
    bool allow_price_edit = true;
    bool allow_amount_edit = true;
    std::string synced_at{};

    bool operator==(const Product&) const = default;
};

void from_json(const nlohmann::json& json, Product& product);
void to_json(nlohmann::json& json, const Product& product);

}  // namespace kestrova::model
