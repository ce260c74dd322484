#pragma once

#include <string>

#include "sync/step_context.h"

// Task changes made on the service come down: the event feed, reconciles, the waiting tasks.
namespace kestrova::sync {

// Applies the task events after the stored cursor, stores the new cursor and, when the service
// asks for it, reconciles the waiting tasks of the tasks filter's subject. Posts
// `task_events_synced` with `count`, `applied`, `reconciled`; a changed password posts
// `password_changed`, any other failure `error` "同步任务事件失败: {exc}".
void sync_task_events(const StepContext& context);

// Asks the service for the current state of the local pending tasks of the subject (oldest
// first) and merges the answer; the number of tasks received, 0 without asking when none is
// pending. Throws MerchantClientApiError.
int reconcile_waiting_tasks(const StepContext& context, const std::string& subject_id = {});

// Fetches the tasks waiting to be invoiced for the tasks filter's subject and merges them in
// one batch. Posts `waiting_tasks_pulled` with `count` and `new_count` (tasks not stored before);
// a failure posts `error` "同步等待开票任务失败: {exc}".
void pull_waiting_tasks(const StepContext& context);

}  // namespace kestrova::sync
