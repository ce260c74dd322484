#include "sync/result_upload.h"

#include <spdlog/spdlog.h>

#include "core/text.h"

namespace kestrova::sync {
namespace {

using api::MerchantClientApiError;
using api::OkReply;

constexpr const char* UNKNOWN_ERROR = "未知错误";

bool reports_result(const model::InvoiceTask& task) {
    return task.status == "success" || task.status == "failed";
}

OkReply send_result(const StepContext& context, const model::InvoiceTask& task,
                    const TaskResultRequest& request) {
    if (request.endpoint == TaskResultRequest::Endpoint::complete) {
        return context.client.complete_executor_task(task.task_id, request.invoice_number,
                                                     request.local_path, request.file_name,
                                                     request.logs);
    }
    return context.client.fail_executor_task(task.task_id, request.failure_reason, request.logs);
}

// Uploads one task; false when the stop signal cut the upload short (nothing recorded).
bool upload_task(const StepContext& context, const model::InvoiceTask& task) {
    const bool result = reports_result(task);
    const auto record_failure = [&](const std::string& text) {
        if (result) {
            context.store.mark_task_sync_failed(task.task_id, text);
        } else {
            context.store.mark_task_edit_sync_failed(task.task_id, text);
        }
        spdlog::warn("task {} {} upload failed: {}", task.task_id, result ? "result" : "edit",
                     text);
    };
    OkReply reply;
    try {
        if (result) {
            const TaskResultRequest request = build_task_result_sync_request(task);
            if (request.endpoint == TaskResultRequest::Endpoint::none) return true;
            reply = send_result(context, task, request);
        } else {
            reply = context.client.save_task(task.task_id, build_task_edit_sync_payload(task));
        }
    } catch (const MerchantClientApiError& error) {
        if (is_cancelled(error)) return false;
        record_failure(error.what());
        return true;
    }
    if (!reply.ok) {
        record_failure(reply.error.empty() ? std::string(UNKNOWN_ERROR) : reply.error);
        return true;
    }
    context.store.mark_task_synced(task.task_id);
    context.queue.post(UiMessageKind::task_synced, task.task_id);
    return true;
}

}  // namespace

std::string result_file_name(std::string_view local_path) {
    if (core::trim(local_path).empty()) return {};
    const bool windows_path = local_path.find('\\') != std::string_view::npos;
    const std::size_t cut =
        windows_path ? local_path.find_last_of("\\/") : local_path.find_last_of('/');
    return std::string(cut == std::string_view::npos ? local_path : local_path.substr(cut + 1));
}

TaskResultRequest build_task_result_sync_request(const model::InvoiceTask& task) {
    TaskResultRequest request;
    if (task.status == "success") {
        request.endpoint = TaskResultRequest::Endpoint::complete;
        request.invoice_number = task.invoice_number;
        request.local_path = task.local_pdf_path;
        request.file_name = result_file_name(task.local_pdf_path);
        request.logs = {{"info", "开票客户端上报开票成功"}};
    } else if (task.status == "failed") {
        request.endpoint = TaskResultRequest::Endpoint::fail;
        request.failure_reason =
            task.failure_reason.empty() ? "开票客户端上报开票失败" : task.failure_reason;
        request.logs = {{"error", request.failure_reason}};
    }
    return request;
}

model::TaskEdit build_task_edit_sync_payload(const model::InvoiceTask& task) {
    return {.buyer_name = task.buyer_name,
            .buyer_tax_id = task.buyer_tax_id,
            .buyer_email = task.buyer_email,
            .total_amount = task.total_amount,
            .note = task.note,
            .items = task.items};
}

void sync_task_results(const StepContext& context) {
    const GatedRun run(context.gates.task_results, context.stop());
    if (!run.entered()) return;
    for (const auto& task : context.store.list_unsynced_tasks()) {
        if (context.stopped() || !upload_task(context, task)) return;
    }
}

}  // namespace kestrova::sync
