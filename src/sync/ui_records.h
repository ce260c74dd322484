#pragma once

#include <vector>

#include "model/invoice_request.h"
#include "model/invoice_task.h"
#include "model/official_email_quota.h"
#include "sync/ui_queue.h"

// The records that travel in queue messages: the members the window and the sections read, as
// text. The sections read the full records from the store; these say what a message is about.
namespace kestrova::sync {

// id, buyer_name, buyer_tax_id, buyer_email, buyer_phone, total_amount, note, created_at,
// invoice_subject_id, invoice_subject_name.
UiRecord request_record(const model::InvoiceRequest& request);
std::vector<UiRecord> request_records(const std::vector<model::InvoiceRequest>& requests);

// task_id, status, buyer_name, buyer_email, total_amount, invoice_subject_id,
// invoice_subject_name, invoice_number, created_at.
UiRecord task_record(const model::InvoiceTask& task);

// remaining_count, pending_delivery_count, pdf_max_bytes; an absent count is an empty text.
UiRecord quota_record(const model::OfficialEmailQuota& quota);

}  // namespace kestrova::sync
