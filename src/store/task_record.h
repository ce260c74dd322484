#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/invoice_line.h"

namespace kestrova::store {

inline constexpr std::array<std::string_view, 7> TASK_STATUSES = {
    "pending", "locked", "running", "success", "failed", "cancelled", "need_manual"};
inline constexpr std::array<std::string_view, 4> TERMINAL_TASK_STATUSES = {
    "success", "failed", "cancelled", "need_manual"};

bool is_task_status(std::string_view status);
bool is_terminal_task_status(std::string_view status);

// One invoice line; every field is text, read and written as it is.
using TaskItem = core::InvoiceLine;

struct InvoiceTask {
    std::string task_id;
    std::string buyer_name;
    std::string buyer_tax_id;
    std::string buyer_email;
    std::string total_amount;
    std::string status;
    std::string sync_status;
    std::string invoice_subject_id;
    std::string invoice_subject_name;
    std::string invoice_subject_tax_id;
    std::string invoice_subject_province;
    std::string invoice_subject_bank_name;
    std::string invoice_subject_bank_account;
    bool invoice_subject_bank_info_preset = false;
    std::vector<TaskItem> items;
    std::string note;
    std::string invoice_number;
    std::string local_pdf_path;
    std::string failure_reason;
    std::string finished_at;
    std::string created_at;
    std::string updated_at;

    bool operator==(const InvoiceTask&) const = default;
};

void to_json(nlohmann::json& json, const InvoiceTask& task);
void from_json(const nlohmann::json& json, InvoiceTask& task);

}  // namespace kestrova::store
