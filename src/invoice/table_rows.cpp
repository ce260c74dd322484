#include "invoice/table_rows.h"

#include "core/text.h"
#include "invoice/datetime_display.h"
#include "invoice/decimal_display.h"
#include "invoice/invoice_line.h"
#include "invoice/task_status.h"

namespace kestrova::invoice {
namespace {

struct JoinedLines {
    std::string product_names;
    std::string quantities;
    std::string unit_prices;
};

JoinedLines join_lines(const std::vector<InvoiceLine>& lines) {
    JoinedLines joined;
    bool first = true;
    for (const InvoiceLine& line : lines) {
        if (!first) {
            joined.product_names += " / ";
            joined.quantities += " / ";
            joined.unit_prices += " / ";
        }
        first = false;
        joined.product_names += core::trim(line.product_name);
        joined.quantities += format_quantity_display(line.quantity);
        joined.unit_prices += format_decimal_display(line.unit_price);
    }
    return joined;
}

}  // namespace

ReviewRow review_table_values(const model::InvoiceRequest& request) {
    JoinedLines lines = join_lines(request.items);
    return ReviewRow{
        .id = request.id,
        .buyer_name = request.buyer.name,
        .buyer_tax_id = request.buyer.tax_id,
        .buyer_email = request.buyer.email,
        .product_names = std::move(lines.product_names),
        .quantities = std::move(lines.quantities),
        .unit_prices = std::move(lines.unit_prices),
        .total_amount = format_decimal_display(request.total_amount),
    };
}

TaskRow task_table_values(const model::InvoiceTask& task) {
    JoinedLines lines = join_lines(task.items);
    const std::string finished_at = core::trim(task.finished_at);
    return TaskRow{
        .buyer_name = core::trim(task.buyer_name),
        .buyer_email = core::trim(task.buyer_email),
        .product_names = std::move(lines.product_names),
        .quantities = std::move(lines.quantities),
        .unit_prices = std::move(lines.unit_prices),
        .total_amount = format_decimal_display(task.total_amount),
        .invoice_number = core::trim(task.invoice_number),
        .status = task_status_label(core::trim(task.status)),
        .failure_reason = core::trim(task.failure_reason),
        .created_at = format_client_datetime(task.created_at, false),
        .updated_at =
            format_client_datetime(finished_at.empty() ? task.updated_at : finished_at, false),
    };
}

}  // namespace kestrova::invoice
