#include "sync/request_sync.h"

#include <set>
#include <string>

#include <spdlog/spdlog.h>

#include "sync/subject_filters.h"
#include "sync/ui_records.h"

namespace kestrova::sync {
namespace {

using api::MerchantClientApiError;

constexpr int APPROVALS_PER_PASS = 5;
// An approval answered without its task is kept and sent again; after this many answers of the
// kind the merchant learns that it is stuck.
constexpr std::int64_t TASKLESS_ATTEMPTS_NOTICE = 3;
constexpr const char* TASKLESS_REPLY = "服务器未返回开票任务";

// The reply did not carry the task the approval made: nothing says the service took it, so it
// stays queued (its operation id lets the service recognise the next send).
void keep_taskless_approval(const StepContext& context, const model::QueuedApproval& approval) {
    context.store.mark_failed(approval.local_operation_id, TASKLESS_REPLY);
    const std::int64_t attempts = approval.attempts + 1;
    spdlog::warn("approval {} of request {} answered without a task (attempt {})",
                 approval.local_operation_id, approval.request_id, attempts);
    if (attempts == TASKLESS_ATTEMPTS_NOTICE) {
        context.queue.post(UiMessageKind::error, "同步失败: " + std::string(TASKLESS_REPLY) +
                                                     "，已尝试 " + std::to_string(attempts) +
                                                     " 次，稍后会自动重试");
    }
}

}  // namespace

void refresh_pending_direct(const StepContext& context) {
    const std::string subject_id = review_subject_id(context.store);
    std::vector<model::InvoiceRequest> requests;
    try {
        requests = context.client.pending_requests(subject_id);
    } catch (const MerchantClientApiError& error) {
        if (!is_cancelled(error)) {
            context.queue.post(UiMessageKind::error, std::string("刷新失败: ") + error.what());
        }
        return;
    }
    const auto fresh = context.store.upsert_pending_requests(requests);
    std::set<std::string> listed;
    for (const auto& request : requests) listed.insert(request.id);
    context.store.mark_missing_pending_requests_synced(listed, subject_id);
    context.queue.post(UiMessageKind::refreshed_full, request_records(requests));
    if (!fresh.empty()) context.queue.post(UiMessageKind::toast, request_record(fresh.front()));
}

LongPollOutcome refresh_pending(const StepContext& context) {
    const std::string subject_id = review_subject_id(context.store);
    std::vector<model::InvoiceRequest> requests;
    try {
        requests = context.client.wait_notifications(subject_id);
    } catch (const MerchantClientApiError& error) {
        if (is_cancelled(error)) return LongPollOutcome::empty;
        context.queue.post(UiMessageKind::error,
                           std::string("等待通知异常（会自动重连）: ") + error.what());
        return LongPollOutcome::failed;
    }
    // The review filter changed while the poll waited: the news belongs to another filter.
    if (review_subject_id(context.store) != subject_id) return LongPollOutcome::news;
    if (requests.empty()) return LongPollOutcome::empty;
    const auto fresh = context.store.upsert_pending_requests(requests);
    context.queue.post(UiMessageKind::refreshed, request_records(fresh));
    return LongPollOutcome::news;
}

void sync_queued_approvals(const StepContext& context) {
    const GatedRun run(context.gates.approvals, context.stop());
    if (!run.entered()) return;
    for (const auto& approval : context.store.queued_approvals(APPROVALS_PER_PASS)) {
        if (context.stopped()) return;
        model::InvoiceTask task;
        try {
            task = context.client.approve_request(approval);
        } catch (const MerchantClientApiError& error) {
            // A send cut short by the stop stays queued as it was; its operation id makes the
            // next send recognisable if the service did take it.
            if (is_cancelled(error)) return;
            context.store.mark_failed(approval.local_operation_id, error.what());
            context.queue.post(UiMessageKind::error, std::string("同步失败: ") + error.what());
            continue;
        }
        if (task.task_id.empty()) {
            keep_taskless_approval(context, approval);
            continue;
        }
        context.store.upsert_invoice_task(task);
        context.queue.post(UiMessageKind::task_new, task_record(task));
        context.store.mark_synced(approval.local_operation_id);
        context.queue.post(UiMessageKind::synced, approval.local_operation_id);
        spdlog::info("approval {} of request {} sent", approval.local_operation_id,
                     approval.request_id);
    }
}

}  // namespace kestrova::sync
