#pragma once

#include <string>

#include "invoice/invoice_line.h"

namespace kestrova::invoice {

// A line as the editor hands it over: a product name and the three decimal texts.
inline InvoiceLine named_line(std::string name, std::string quantity, std::string unit_price,
                              std::string amount) {
    InvoiceLine line;
    line.product_name = std::move(name);
    line.quantity = std::move(quantity);
    line.unit_price = std::move(unit_price);
    line.amount = std::move(amount);
    return line;
}

}  // namespace kestrova::invoice
