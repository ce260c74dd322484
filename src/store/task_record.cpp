#include "store/task_record.h"

#include <algorithm>

#include "core/json_fields.h"
#include "store/store_values.h"

namespace kestrova::store {

bool is_task_status(std::string_view status) {
    return std::find(TASK_STATUSES.begin(), TASK_STATUSES.end(), status) != TASK_STATUSES.end();
}

bool is_terminal_task_status(std::string_view status) {
    return std::find(TERMINAL_TASK_STATUSES.begin(), TERMINAL_TASK_STATUSES.end(), status) !=
           TERMINAL_TASK_STATUSES.end();
}

void to_json(nlohmann::json& json, const InvoiceTask& task) {
    json =
        nlohmann::json{{"task_id", task.task_id},
                       {"buyer_name", task.buyer_name},
                       {"buyer_tax_id", task.buyer_tax_id},
                       {"buyer_email", task.buyer_email},
                       {"total_amount", task.total_amount},
                       {"status", task.status},
                       {"sync_status", task.sync_status},
                       {"invoice_subject_id", task.invoice_subject_id},
                       {"invoice_subject_name", task.invoice_subject_name},
                       {"invoice_subject_tax_id", task.invoice_subject_tax_id},
                       {"invoice_subject_province", task.invoice_subject_province},
                       {"invoice_subject_bank_name", task.invoice_subject_bank_name},
                       {"invoice_subject_bank_account", task.invoice_subject_bank_account},
                       {"invoice_subject_bank_info_preset", task.invoice_subject_bank_info_preset},
                       {"items", task.items},
                       {"note", task.note},
                       {"invoice_number", task.invoice_number},
                       {"local_pdf_path", task.local_pdf_path},
                       {"failure_reason", task.failure_reason},
                       {"finished_at", task.finished_at},
                       {"created_at", task.created_at},
                       {"updated_at", task.updated_at}};
}

void from_json(const nlohmann::json& json, InvoiceTask& task) {
    const auto text = [&json](const char* key) { return core::text_field(json, key); };
    task.task_id = text("task_id");
    task.buyer_name = text("buyer_name");
    task.buyer_tax_id = text("buyer_tax_id");
    task.buyer_email = text("buyer_email");
    task.total_amount = text("total_amount");
    task.status = text("status");
    task.sync_status = text("sync_status");
    task.invoice_subject_id = text("invoice_subject_id");
    task.invoice_subject_name = text("invoice_subject_name");
    task.invoice_subject_tax_id = text("invoice_subject_tax_id");
    task.invoice_subject_province = text("invoice_subject_province");
    task.invoice_subject_bank_name = text("invoice_subject_bank_name");
    task.invoice_subject_bank_account = text("invoice_subject_bank_account");
    task.invoice_subject_bank_info_preset = json.is_object() &&
                                            json.contains("invoice_subject_bank_info_preset") &&
                                            truthy(json.at("invoice_subject_bank_info_preset"));
    task.items = json.is_object() && json.contains("items")
                     ? core::invoice_lines_from_json(json.at("items"))
                     : std::vector<TaskItem>{};
    task.note = text("note");
    task.invoice_number = text("invoice_number");
    task.local_pdf_path = text("local_pdf_path");
    task.failure_reason = text("failure_reason");
    task.finished_at = text("finished_at");
    task.created_at = text("created_at");
    task.updated_at = text("updated_at");
}

}  // namespace kestrova::store
