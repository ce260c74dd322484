#include "ui/logic/task_sync.h"

#include <set>
#include <vector>

#include <fmt/format.h>

namespace kestrova::ui {

namespace {

// The local pending tasks of the subject, held ones included: the service may have finished a
// held task, and the reconcile is how that state comes back.
std::vector<std::string> local_pending_ids(const store::ClientStore& store,
                                           const std::string& subject_id) {
    std::vector<std::string> ids;
    for (const model::InvoiceTask& task : store.list_waiting_tasks(subject_id)) {
        if (task.status == "pending" && !task.task_id.empty()) ids.push_back(task.task_id);
    }
    return ids;
}

}  // namespace

ManualTaskSyncReport sync_tasks_manually(const api::MerchantClientApi& api,
                                         const store::ClientStore& store,
                                         const std::string& subject_id) {
    ManualTaskSyncReport report;
    const model::TaskEventFeed feed = api.task_events(store.get_setting(LAST_TASK_EVENT_ID_KEY));
    for (const model::TaskEvent& event : feed.events) store.apply_task_event(event);
    report.events = feed.events.size();
    if (!feed.latest_event_id.empty()) {
        store.set_setting(LAST_TASK_EVENT_ID_KEY, feed.latest_event_id);
    }

    const std::vector<model::InvoiceTask> waiting = api.pull_waiting_tasks(subject_id);
    store.upsert_invoice_tasks(waiting);
    report.waiting = waiting.size();

    std::set<std::string> fetched;
    for (const model::InvoiceTask& task : waiting) fetched.insert(task.task_id);
    const std::vector<std::string> pending = local_pending_ids(store, subject_id);
    std::vector<std::string> stale;
    for (const std::string& id : pending) {
        if (fetched.count(id) == 0) stale.push_back(id);
    }
    if (!stale.empty() || feed.need_reconcile) {
        const std::vector<std::string>& ids = stale.empty() ? pending : stale;
        if (!ids.empty()) {
            const std::vector<model::InvoiceTask> reconciled = api.reconcile_tasks(ids);
            store.upsert_invoice_tasks(reconciled);
            report.reconciled = reconciled.size();
        }
    }
    return report;
}

std::string manual_task_sync_line(const ManualTaskSyncReport& report) {
    std::string line = fmt::format("已从服务器同步 {} 条等待开票任务", report.waiting);
    if (report.events > 0 || report.reconciled > 0) {
        line += fmt::format("，任务事件 {} 条，修正 {} 条", report.events, report.reconciled);
    }
    return line;
}

}  // namespace kestrova::ui
