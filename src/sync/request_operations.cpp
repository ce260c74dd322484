#include "sync/request_operations.h"

#include <spdlog/spdlog.h>

#include "invoice/review_payload.h"
#include "sync/ui_records.h"

namespace kestrova::sync {
namespace {

using api::client_visible_api_error_message;
using api::MerchantClientApiError;
using api::SERVER_NO_RESPONSE_MESSAGE;

void post_failure(const StepContext& context, UiMessageKind kind, const std::string& request_id,
                  const std::string& message) {
    context.queue.post(kind, UiRecord{{"request_id", request_id}, {"message", message}});
}

// The service's saved request, or nothing when the save failed or the reply was not one
// (each reported).
std::optional<model::InvoiceRequest> saved_request(const StepContext& context,
                                                   const std::string& request_id,
                                                   const model::ReviewPayload& payload) {
    model::InvoiceRequest saved;
    try {
        saved = context.client.save_request(request_id, payload);
    } catch (const MerchantClientApiError& error) {
        post_failure(context, UiMessageKind::request_save_failed, request_id,
                     client_visible_api_error_message(error));
        return std::nullopt;
    }
    if (saved.source.empty()) {
        post_failure(context, UiMessageKind::request_save_failed, request_id,
                     SERVER_NO_RESPONSE_MESSAGE);
        return std::nullopt;
    }
    return saved;
}

void approve_saved_request(const StepContext& context, const std::string& request_id,
                           const model::ReviewPayload& payload) {
    model::InvoiceTask task;
    try {
        task = context.client.approve_request(request_id, payload);
    } catch (const MerchantClientApiError& error) {
        post_failure(context, UiMessageKind::request_approve_failed, request_id,
                     client_visible_api_error_message(error));
        return;
    }
    if (task.task_id.empty()) {
        post_failure(context, UiMessageKind::request_approve_failed, request_id,
                     SERVER_NO_RESPONSE_MESSAGE);
        return;
    }
    context.store.upsert_invoice_task(task);
    context.store.mark_request_synced(request_id);
    context.queue.post(UiMessageKind::request_approved, request_id);
}

}  // namespace

void save_request_to_server(const StepContext& context, const std::string& request_id,
                            const model::ReviewPayload& payload, bool approve_after_save) {
    const UiMessageKind failure_kind = approve_after_save ? UiMessageKind::request_approve_failed
                                                          : UiMessageKind::request_save_failed;
    try {
        const auto saved = saved_request(context, request_id, payload);
        if (!saved) return;
        // Another request's copy, or one that does not reflect what was sent, changes nothing.
        if (saved->id != request_id || !invoice::request_matches_review_payload(*saved, payload)) {
            context.queue.post(UiMessageKind::request_save_mismatch, request_id);
            return;
        }
        context.store.update_request_payload(request_id, *saved);
        context.store.update_queued_approval_payload(request_id, payload);
        if (!approve_after_save) {
            context.queue.post(UiMessageKind::request_saved, request_id);
            return;
        }
        approve_saved_request(context, request_id, payload);
    } catch (const std::exception& failure) {
        // A local database failure: the editor still learns that its save ended.
        spdlog::error("saving request {} failed: {}", request_id, failure.what());
        post_failure(context, failure_kind, request_id, failure.what());
    }
}

void delete_requests_from_server(const StepContext& context,
                                 const std::vector<std::string>& request_ids) {
    int deleted = 0;
    bool failed = false;
    std::string first_error;
    for (const std::string& request_id : request_ids) {
        try {
            context.client.delete_request(request_id);
            context.store.mark_request_synced(request_id);
            ++deleted;
        } catch (const std::exception& error) {
            spdlog::warn("deleting request {} failed: {}", request_id, error.what());
            if (!failed) first_error = error.what();
            failed = true;
        }
    }
    const std::string count = std::to_string(deleted);
    if (!failed) {
        context.queue.post(UiMessageKind::requests_deleted, UiRecord{{"count", count}});
        return;
    }
    const std::string message =
        deleted == 0 ? first_error : "已删除 " + count + " 个订单，部分删除失败：" + first_error;
    context.queue.post(UiMessageKind::requests_delete_failed,
                       UiRecord{{"count", count}, {"message", message}});
}

}  // namespace kestrova::sync
