#include "sync/task_sync.h"

#include <spdlog/spdlog.h>

#include "sync/subject_filters.h"

namespace kestrova::sync {
namespace {

using api::MerchantClientApiError;

constexpr const char* EVENT_CURSOR_SETTING = "last_task_event_id";
constexpr const char* PASSWORD_CHANGED_TEXT = "账号密码已修改，请重新登录。";

void report_event_failure(const StepContext& context, const MerchantClientApiError& error) {
    if (is_cancelled(error)) return;
    if (api::is_password_changed_error(error)) {
        context.queue.post(UiMessageKind::password_changed, std::string(PASSWORD_CHANGED_TEXT));
        return;
    }
    context.queue.post(UiMessageKind::error, std::string("同步任务事件失败: ") + error.what());
}

int merge_tasks(const StepContext& context, const std::vector<model::InvoiceTask>& tasks,
                const char* step) {
    const store::TaskMergeResult result = context.store.upsert_invoice_tasks(tasks);
    for (const std::string& reason : result.skipped) spdlog::warn("{}: {}", step, reason);
    return result.inserted;
}

}  // namespace

void sync_task_events(const StepContext& context) {
    const std::string cursor = context.store.get_setting(EVENT_CURSOR_SETTING);
    model::TaskEventFeed feed;
    try {
        feed = context.client.task_events(cursor);
    } catch (const MerchantClientApiError& error) {
        report_event_failure(context, error);
        return;
    }
    int applied = 0;
    for (const auto& event : feed.events) {
        if (context.store.apply_task_event(event)) ++applied;
    }
    if (!feed.latest_event_id.empty()) {
        context.store.set_setting(EVENT_CURSOR_SETTING, feed.latest_event_id);
    }
    int reconciled = 0;
    if (feed.need_reconcile) {
        try {
            reconciled = reconcile_waiting_tasks(context, tasks_subject_id(context.store));
        } catch (const MerchantClientApiError& error) {
            // The events applied and the cursor stay; the next pass starts from there.
            report_event_failure(context, error);
            return;
        }
    }
    context.queue.post(UiMessageKind::task_events_synced,
                       UiRecord{{"count", std::to_string(feed.events.size())},
                                {"applied", std::to_string(applied)},
                                {"reconciled", std::to_string(reconciled)}});
}

int reconcile_waiting_tasks(const StepContext& context, const std::string& subject_id) {
    std::vector<std::string> task_ids;
    for (const auto& task : context.store.list_pending_tasks(subject_id)) {
        if (!task.task_id.empty()) task_ids.push_back(task.task_id);
    }
    if (task_ids.empty()) return 0;
    const auto tasks = context.client.reconcile_tasks(task_ids);
    merge_tasks(context, tasks, "reconcile_waiting_tasks");
    return static_cast<int>(tasks.size());
}

void pull_waiting_tasks(const StepContext& context) {
    std::vector<model::InvoiceTask> tasks;
    try {
        tasks = context.client.pull_waiting_tasks(tasks_subject_id(context.store));
    } catch (const MerchantClientApiError& error) {
        if (!is_cancelled(error)) {
            context.queue.post(UiMessageKind::error,
                               std::string("同步等待开票任务失败: ") + error.what());
        }
        return;
    }
    const int fresh = merge_tasks(context, tasks, "pull_waiting_tasks");
    context.queue.post(
        UiMessageKind::waiting_tasks_pulled,
        UiRecord{{"count", std::to_string(tasks.size())}, {"new_count", std::to_string(fresh)}});
}

}  // namespace kestrova::sync
