#include "store/task_columns.h"

#include <stdexcept>

namespace kestrova::store {

using model::InvoiceTask;

const std::vector<Column<InvoiceTask>>& task_columns() {
    static const std::vector<Column<InvoiceTask>> COLUMNS = {
        {"task_id", &InvoiceTask::task_id},
        {"buyer_name", &InvoiceTask::buyer_name, FROM_SERVICE},
        {"buyer_tax_id", &InvoiceTask::buyer_tax_id, FROM_SERVICE},
        {"buyer_email", &InvoiceTask::buyer_email, FROM_SERVICE},
        {"total_amount", &InvoiceTask::total_amount, FROM_SERVICE},
        {"status", &InvoiceTask::status},
        {"sync_status", &InvoiceTask::sync_status},
        {"invoice_subject_id", &InvoiceTask::invoice_subject_id, FROM_SERVICE},
        {"invoice_subject_name", &InvoiceTask::invoice_subject_name, FROM_SERVICE},
        {"invoice_subject_tax_id", &InvoiceTask::invoice_subject_tax_id, FROM_SERVICE},
        {"invoice_subject_province", &InvoiceTask::invoice_subject_province, FROM_SERVICE},
        {"invoice_subject_bank_name", &InvoiceTask::invoice_subject_bank_name, FROM_SERVICE},
        {"invoice_subject_bank_account", &InvoiceTask::invoice_subject_bank_account, FROM_SERVICE},
        {"invoice_subject_bank_info_preset", &InvoiceTask::invoice_subject_bank_info_preset,
         FROM_SERVICE},
        {"note", &InvoiceTask::note, FROM_SERVICE},
        {"invoice_number", &InvoiceTask::invoice_number},
        {"local_pdf_path", &InvoiceTask::local_pdf_path},
        {"failure_reason", &InvoiceTask::failure_reason},
        {"finished_at", &InvoiceTask::finished_at},
        {"created_at", &InvoiceTask::created_at},
        {"updated_at", &InvoiceTask::updated_at},
        {"issue_hold", &InvoiceTask::issue_hold},
        {"issue_hold_reason", &InvoiceTask::issue_hold_reason},
        {"issue_hold_invoice_number", &InvoiceTask::issue_hold_invoice_number},
        {"issue_hold_pressed_at", &InvoiceTask::issue_hold_pressed_at},
        {"upload_error", &InvoiceTask::upload_error},
    };
    return COLUMNS;
}

const std::vector<const char*>& task_service_columns() {
    static const std::vector<const char*> COLUMNS = [] {
        std::vector<const char*> names = column_names<InvoiceTask>(task_columns(), FROM_SERVICE);
        names.push_back(TASK_ITEMS_JSON_COLUMN);
        return names;
    }();
    return COLUMNS;
}

int bind_service_columns(SQLite::Statement& statement, const InvoiceTask& task,
                         const std::string& items_json, int index) {
    index = bind_columns<InvoiceTask>(statement, task, task_columns(), index, FROM_SERVICE);
    statement.bind(index, items_json);
    return index + 1;
}

const char* task_column_of(std::string InvoiceTask::*member) {
    for (const Column<InvoiceTask>& column : task_columns()) {
        const auto* text = std::get_if<std::string InvoiceTask::*>(&column.member);
        if (text && *text == member) return column.name;
    }
    throw std::logic_error("a task member without a column");
}

const std::string& task_select_list() {
    static const std::string LIST = column_list(column_names<InvoiceTask>(task_columns()));
    return LIST;
}

}  // namespace kestrova::store
