#include "store/task_rows.h"

#include "core/json_depth.h"
#include "core/text.h"

namespace kestrova::store {

const char* const TASK_SELECT_COLUMNS =
    "task_id, buyer_name, buyer_tax_id, buyer_email, total_amount, status, sync_status, "
    "invoice_subject_id, "
    "invoice_subject_name, invoice_subject_tax_id, invoice_subject_province, "
    "invoice_subject_bank_name, "
    "invoice_subject_bank_account, invoice_subject_bank_info_preset, items_json, note, "
    "invoice_number, "
    "local_pdf_path, failure_reason, finished_at, created_at, updated_at, issue_hold, "
    "issue_hold_reason, issue_hold_invoice_number, upload_error, issue_hold_pressed_at";

namespace {

std::vector<model::InvoiceLine> parse_items(const std::string& items_json) {
    if (core::trim(items_json).empty()) return {};
    return model::invoice_lines_keeping_places(core::parse_bounded_json(items_json));
}

}  // namespace

model::InvoiceTask read_task_row(SQLite::Statement& row) {
    // NULL columns (possible in rows of earlier releases) read as empty text.
    const auto text = [&row](int index) { return row.getColumn(index).getString(); };
    model::InvoiceTask task;
    task.task_id = text(0);
    task.buyer_name = text(1);
    task.buyer_tax_id = text(2);
    task.buyer_email = text(3);
    task.total_amount = text(4);
    task.status = text(5);
    task.sync_status = text(6);
    task.invoice_subject_id = text(7);
    task.invoice_subject_name = text(8);
    task.invoice_subject_tax_id = text(9);
    task.invoice_subject_province = text(10);
    task.invoice_subject_bank_name = text(11);
    task.invoice_subject_bank_account = text(12);
    task.invoice_subject_bank_info_preset = row.getColumn(13).getInt64() != 0;
    task.items = parse_items(text(14));
    task.note = text(15);
    task.invoice_number = text(16);
    task.local_pdf_path = text(17);
    task.failure_reason = text(18);
    task.finished_at = text(19);
    task.created_at = text(20);
    task.updated_at = text(21);
    task.issue_hold = text(22);
    task.issue_hold_reason = text(23);
    task.issue_hold_invoice_number = text(24);
    task.upload_error = text(25);
    task.issue_hold_pressed_at = text(26);
    return task;
}

}  // namespace kestrova::store
