#include "sync/ui_records.h"

#include <optional>
#include <string>

namespace kestrova::sync {
namespace {

std::string count_text(const std::optional<std::int64_t>& count) {
    return count ? std::to_string(*count) : std::string();
}

}  // namespace

UiRecord request_record(const model::InvoiceRequest& request) {
    return {{"id", request.id},
            {"buyer_name", request.buyer.name},
            {"buyer_tax_id", request.buyer.tax_id},
            {"buyer_email", request.buyer.email},
            {"buyer_phone", request.buyer.phone},
            {"total_amount", request.total_amount},
            {"note", request.note},
            {"created_at", request.created_at},
            {"invoice_subject_id", request.invoice_subject_id},
            {"invoice_subject_name", request.invoice_subject_name}};
}

std::vector<UiRecord> request_records(const std::vector<model::InvoiceRequest>& requests) {
    std::vector<UiRecord> records;
    records.reserve(requests.size());
    for (const auto& request : requests) records.push_back(request_record(request));
    return records;
}

UiRecord task_record(const model::InvoiceTask& task) {
    return {{"task_id", task.task_id},
            {"status", task.status},
            {"buyer_name", task.buyer_name},
            {"buyer_email", task.buyer_email},
            {"total_amount", task.total_amount},
            {"invoice_subject_id", task.invoice_subject_id},
            {"invoice_subject_name", task.invoice_subject_name},
            {"invoice_number", task.invoice_number},
            {"created_at", task.created_at}};
}

UiRecord quota_record(const model::OfficialEmailQuota& quota) {
    return {{"remaining_count", count_text(quota.remaining_count)},
            {"pending_delivery_count", std::to_string(quota.pending_delivery_count)},
            {"pdf_max_bytes", count_text(quota.pdf_max_bytes)}};
}

}  // namespace kestrova::sync
