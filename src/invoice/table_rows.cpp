#include "invoice/table_rows.h"

#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/text.h"
#include "invoice/datetime_display.h"
#include "invoice/decimal_display.h"
#include "invoice/invoice_line.h"
#include "invoice/record_fields.h"
#include "invoice/task_status.h"

namespace kestrova::invoice {
namespace {

struct JoinedLines {
    std::string product_names;
    std::string quantities;
    std::string unit_prices;
};

JoinedLines join_lines(const nlohmann::json& record) {
    JoinedLines joined;
    bool first = true;
    for (const InvoiceLine& line : invoice_lines_from_json(member_or_null(record, "items"))) {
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

ReviewRow review_table_values(const nlohmann::json& request) {
    const nlohmann::json& buyer = object_member(request, "buyer");
    JoinedLines lines = join_lines(request);
    return ReviewRow{
        .id = core::text_field(request, "id"),
        .buyer_name = core::text_field(buyer, "name"),
        .buyer_tax_id = core::text_field(buyer, "tax_id"),
        .buyer_email = core::text_field(buyer, "email"),
        .product_names = std::move(lines.product_names),
        .quantities = std::move(lines.quantities),
        .unit_prices = std::move(lines.unit_prices),
        .total_amount = format_decimal_display(core::text_field(request, "total_amount")),
    };
}

TaskRow task_table_values(const nlohmann::json& task) {
    JoinedLines lines = join_lines(task);
    std::string last_change = core::text_field(task, "finished_at");
    if (last_change.empty()) last_change = core::text_field(task, "updated_at");
    return TaskRow{
        .buyer_name = core::text_field(task, "buyer_name"),
        .buyer_email = core::text_field(task, "buyer_email"),
        .product_names = std::move(lines.product_names),
        .quantities = std::move(lines.quantities),
        .unit_prices = std::move(lines.unit_prices),
        .total_amount = format_decimal_display(core::text_field(task, "total_amount")),
        .invoice_number = core::text_field(task, "invoice_number"),
        .status = task_status_label(core::text_field(task, "status")),
        .failure_reason = core::text_field(task, "failure_reason"),
        .created_at = format_client_datetime(core::text_field(task, "created_at"), false),
        .updated_at = format_client_datetime(last_change, false),
    };
}

}  // namespace kestrova::invoice
