#include "ui/logic/request_editor.h"

#include "core/text.h"
#include "invoice/decimal.h"

namespace kestrova::ui {

namespace {

bool positive(std::string_view text) {
    const std::optional<invoice::Decimal> number = invoice::decimal_or_none(text);
    return number && *number > invoice::Decimal();
}

}  // namespace

std::vector<InvoiceLine> editor_opening_lines(const model::InvoiceRequest& request) {
    std::vector<InvoiceLine> lines = request.items;
    if (lines.empty()) lines.emplace_back();
    for (InvoiceLine& line : lines) {
        if (core::trim(line.unit).empty()) line.unit = invoice::DEFAULT_UNIT;
        set_line_amounts(
            line, invoice::recalculate_invoice_line(line.quantity, line.unit_price, line.amount));
    }
    return lines;
}

std::vector<std::string> editor_line_cells(const InvoiceLine& line) {
    return {line.product_name, line.spec, line.unit, line.quantity, line.unit_price, line.amount};
}

bool apply_single_line_total(std::vector<InvoiceLine>& lines, std::string_view total) {
    if (lines.size() != 1 || core::trim(total).empty()) return false;
    InvoiceLine& line = lines.front();
    set_line_amounts(line, invoice::recalculate_invoice_line(line.quantity, "", total, true));
    return true;
}

std::optional<std::string> lines_total(const std::vector<InvoiceLine>& lines) {
    invoice::NormalizedLines normalized = invoice::normalize_task_edit_items(lines);
    if (normalized.items.empty()) return std::nullopt;
    return std::move(normalized.total_amount);
}

std::optional<invoice::LineAmounts> ItemRecalculation::quantity_or_price_changed(
    const InvoiceLine& line) {
    if (!positive(line.quantity) || !positive(line.unit_price)) return std::nullopt;
    source_ = Source::price;
    return by_price(line);
}

std::optional<invoice::LineAmounts> ItemRecalculation::amount_changed(const InvoiceLine& line) {
    if (!positive(line.amount)) return std::nullopt;
    source_ = Source::amount;
    return by_amount(line);
}

invoice::LineAmounts ItemRecalculation::by_price(const InvoiceLine& line) {
    return invoice::recalculate_invoice_line(line.quantity, line.unit_price, line.amount);
}

invoice::LineAmounts ItemRecalculation::by_amount(const InvoiceLine& line) {
    return invoice::recalculate_invoice_line(line.quantity, "", line.amount, true);
}

invoice::LineAmounts ItemRecalculation::by_source(const InvoiceLine& line) const {
    return source_ == Source::amount ? by_amount(line) : by_price(line);
}

void set_line_amounts(InvoiceLine& line, const invoice::LineAmounts& amounts) {
    line.quantity = amounts.quantity;
    line.unit_price = amounts.unit_price;
    line.amount = amounts.amount;
}

invoice::ReviewPayload editor_review_payload(const model::InvoiceRequest& request,
                                             const RequestEditorForm& form) {
    return invoice::build_review_payload(request, invoice::ReviewOverrides{
                                                      .buyer_name = form.buyer_name,
                                                      .buyer_tax_id = form.buyer_tax_id,
                                                      .buyer_email = form.buyer_email,
                                                      .buyer_phone = form.buyer_phone,
                                                      .total_amount = form.total_amount,
                                                      .note = core::trim(form.note),
                                                      .items = form.lines,
                                                  });
}

}  // namespace kestrova::ui
