#include "store/task_columns.h"

#include <stdexcept>

namespace kestrova::store {

using model::InvoiceTask;

const std::vector<TaskTextColumn>& task_text_columns() {
    using enum TaskColumnSource;
    static const std::vector<TaskTextColumn> COLUMNS = {
        {"task_id", &InvoiceTask::task_id, local},
        {"buyer_name", &InvoiceTask::buyer_name, service},
        {"buyer_tax_id", &InvoiceTask::buyer_tax_id, service},
        {"buyer_email", &InvoiceTask::buyer_email, service},
        {"total_amount", &InvoiceTask::total_amount, service},
        {"status", &InvoiceTask::status, local},
        {"sync_status", &InvoiceTask::sync_status, local},
        {"invoice_subject_id", &InvoiceTask::invoice_subject_id, service},
        {"invoice_subject_name", &InvoiceTask::invoice_subject_name, service},
        {"invoice_subject_tax_id", &InvoiceTask::invoice_subject_tax_id, service},
        {"invoice_subject_province", &InvoiceTask::invoice_subject_province, service},
        {"invoice_subject_bank_name", &InvoiceTask::invoice_subject_bank_name, service},
        {"invoice_subject_bank_account", &InvoiceTask::invoice_subject_bank_account, service},
        {"note", &InvoiceTask::note, service},
        {"invoice_number", &InvoiceTask::invoice_number, local},
        {"local_pdf_path", &InvoiceTask::local_pdf_path, local},
        {"failure_reason", &InvoiceTask::failure_reason, local},
        {"finished_at", &InvoiceTask::finished_at, local},
        {"created_at", &InvoiceTask::created_at, local},
        {"updated_at", &InvoiceTask::updated_at, local},
        {"issue_hold", &InvoiceTask::issue_hold, local},
        {"issue_hold_reason", &InvoiceTask::issue_hold_reason, local},
        {"issue_hold_invoice_number", &InvoiceTask::issue_hold_invoice_number, local},
        {"upload_error", &InvoiceTask::upload_error, local},
    };
    return COLUMNS;
}

namespace {

std::vector<const char*> text_column_names() {
    std::vector<const char*> names;
    for (const TaskTextColumn& column : task_text_columns()) names.push_back(column.name);
    return names;
}

}  // namespace

const std::vector<const char*>& task_service_columns() {
    static const std::vector<const char*> COLUMNS = [] {
        std::vector<const char*> names;
        for (const TaskTextColumn& column : task_text_columns()) {
            if (column.source == TaskColumnSource::service) names.push_back(column.name);
        }
        names.push_back(TASK_ITEMS_JSON_COLUMN);
        names.push_back(TASK_BANK_INFO_PRESET_COLUMN);
        return names;
    }();
    return COLUMNS;
}

const char* task_column_of(std::string InvoiceTask::*member) {
    for (const TaskTextColumn& column : task_text_columns()) {
        if (column.member == member) return column.name;
    }
    throw std::logic_error("a task member without a column");
}

const std::string& task_select_list() {
    static const std::string LIST =
        column_list(text_column_names()) + ", " + TASK_BANK_INFO_PRESET_COLUMN;
    return LIST;
}

int bind_service_columns(SQLite::Statement& statement, const InvoiceTask& task,
                         const std::string& items_json, int index) {
    for (const TaskTextColumn& column : task_text_columns()) {
        if (column.source == TaskColumnSource::service)
            statement.bind(index++, task.*column.member);
    }
    statement.bind(index++, items_json);
    statement.bind(index++, task.invoice_subject_bank_info_preset ? 1 : 0);
    return index;
}

TaskRowReader::TaskRowReader(const SQLite::Statement& statement)
    : text_positions_(statement, text_column_names()),
      bank_info_preset_position_(statement.getColumnIndex(TASK_BANK_INFO_PRESET_COLUMN)) {}

InvoiceTask TaskRowReader::read(const SQLite::Statement& row) const {
    InvoiceTask task;
    const std::vector<TaskTextColumn>& columns = task_text_columns();
    for (std::size_t listed = 0; listed < columns.size(); ++listed) {
        task.*columns[listed].member = row.getColumn(text_positions_[listed]).getString();
    }
    task.invoice_subject_bank_info_preset =
        row.getColumn(bank_info_preset_position_).getInt64() != 0;
    return task;
}

}  // namespace kestrova::store
