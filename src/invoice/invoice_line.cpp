#include "invoice/invoice_line.h"

#include "core/text.h"

namespace kestrova::invoice {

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

}  // namespace kestrova::invoice
