#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/invoice_line.h"

namespace kestrova::invoice {

using model::DEFAULT_UNIT;
using model::invoice_lines_from_json;
using model::InvoiceLine;

// The line with product id, name, search keyword, spec and unit trimmed, an empty unit made "项";
// quantity, unit price and amount are left as they are.
InvoiceLine with_trimmed_texts(InvoiceLine line);

// The text trimmed, or the fallback when that leaves nothing.
std::string trimmed_or(std::string_view text, std::string_view fallback);

}  // namespace kestrova::invoice
