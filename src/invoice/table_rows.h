#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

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

// A request record as the service sends it (id, buyer record, items, total_amount).
ReviewRow review_table_values(const nlohmann::json& request);

// A task record (buyer_name, buyer_email, items, total_amount, invoice_number, status,
// failure_reason, created_at, updated_at, finished_at).
TaskRow task_table_values(const nlohmann::json& task);

}  // namespace kestrova::invoice
