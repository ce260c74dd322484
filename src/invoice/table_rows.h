#pragma once

#include <string>

#include "invoice/invoice_line.h"
#include "model/invoice_request.h"
#include "model/invoice_task.h"

// The flattened values the review, tasks and history tables show for one request or task. Lines
// are joined with " / ", decimals in display form.
namespace kestrova::invoice {

struct ReviewRow {
    std::string id;  // rows are keyed by the request id, never by their texts
    std::string buyer_name;
    std::string buyer_tax_id;
    std::string buyer_email;
    std::string product_names;
    std::string quantities;
    std::string unit_prices;
    std::string total_amount;

    bool operator==(const ReviewRow&) const = default;
};

struct TaskRow {
    std::string buyer_name;
    std::string buyer_email;
    std::string product_names;
    std::string quantities;
    std::string unit_prices;
    std::string total_amount;
    std::string invoice_number;
    std::string status;  // its label
    std::string failure_reason;
    std::string created_at;  // China time without seconds
    std::string updated_at;  // finished_at when set, else updated_at; China time without seconds

    bool operator==(const TaskRow&) const = default;
};

ReviewRow review_table_values(const model::InvoiceRequest& request);

TaskRow task_table_values(const model::InvoiceTask& task);

}  // namespace kestrova::invoice
