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

ReviewRow review_table_values(const nlohmann::json& request) {
    const nlohmann::json& buyer = object_member(request, "buyer");
    JoinedLines lines = join_lines(invoice_lines_from_json(member_or_null(request, "items")));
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

void to_json(nlohmann::json& json, const TaskFields& task) {
    json = nlohmann::json{
        {"buyer_name", task.buyer_name},         {"buyer_email", task.buyer_email},
        {"total_amount", task.total_amount},     {"status", task.status},
        {"invoice_number", task.invoice_number}, {"failure_reason", task.failure_reason},
        {"created_at", task.created_at},         {"updated_at", task.updated_at},
        {"finished_at", task.finished_at},       {"items", task.items},
    };
}

void from_json(const nlohmann::json& json, TaskFields& task) {
    const auto text = [&](const char* key) { return core::json_text(member_or_null(json, key)); };
    task.buyer_name = text("buyer_name");
    task.buyer_email = text("buyer_email");
    task.total_amount = text("total_amount");
    task.status = text("status");
    task.invoice_number = text("invoice_number");
    task.failure_reason = text("failure_reason");
    task.created_at = text("created_at");
    task.updated_at = text("updated_at");
    task.finished_at = text("finished_at");
    task.items = invoice_lines_from_json(member_or_null(json, "items"));
}

TaskRow task_table_values(const TaskFields& task) {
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

TaskRow task_table_values(const nlohmann::json& task) {
    return task_table_values(task.get<TaskFields>());
}

}  // namespace kestrova::invoice
