#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/payloads.h"
#include "model/invoice_task.h"
#include "model/task_edit.h"
#include "sync/step_context.h"

// Task outcomes and local task edits go up.
namespace kestrova::sync {

// What the result upload reports for a task: an issued invoice to the complete endpoint, a
// failure to the fail endpoint, nothing for any other status.
struct TaskResultRequest {
    enum class Endpoint { none, complete, fail };
    Endpoint endpoint = Endpoint::none;
    std::string invoice_number{};
    std::string local_path{};
    std::string file_name{};
    std::string failure_reason{};
    std::vector<api::ResultLogEntry> logs{};
};

// The last component of a local PDF path: with a backslash in it both "\" and "/" separate
// components, otherwise only "/"; empty for an empty or blank path.
std::string result_file_name(std::string_view local_path);

TaskResultRequest build_task_result_sync_request(const model::InvoiceTask& task);
model::TaskEdit build_task_edit_sync_payload(const model::InvoiceTask& task);

// Uploads up to 10 waiting results and edits (least recently updated first), one run at a time:
// `success` and `failed` tasks as results through their own POST, all others as edits. Each
// success is marked synced and posted as `task_synced`; each failure is recorded on the task
// (`sync_failed` or `edit_sync_failed` with its text) and retried by a later run.
void sync_task_results(const StepContext& context);

}  // namespace kestrova::sync
