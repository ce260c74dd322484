#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "invoice/invoice_line.h"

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

// The fields of a task record that the task rows show, under the task record's own keys.
struct TaskFields {
    std::string buyer_name;
    std::string buyer_email;
    std::string total_amount;
    std::string status;
    std::string invoice_number;
    std::string failure_reason;
    std::string created_at;
    std::string updated_at;
    std::string finished_at;
    std::vector<InvoiceLine> items;

    bool operator==(const TaskFields&) const = default;
};

void to_json(nlohmann::json& json, const TaskFields& task);
// Reads a task record loosely: texts by their text form, a missing key as "", items as
// invoice_lines_from_json does.
void from_json(const nlohmann::json& json, TaskFields& task);

// A request record as the service sends it (id, buyer record, items, total_amount).
ReviewRow review_table_values(const nlohmann::json& request);

TaskRow task_table_values(const TaskFields& task);
// The same for a task record in its JSON form.
TaskRow task_table_values(const nlohmann::json& task);

}  // namespace kestrova::invoice
