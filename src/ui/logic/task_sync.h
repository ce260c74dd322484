#pragma once

#include <cstddef>
#include <string>

#include "api/merchant_client_api.h"
#include "store/client_store.h"

// The tasks section's "同步任务": task events, the waiting tasks of the filter's subject and a
// reconcile of the local tasks the service no longer lists as waiting.
namespace kestrova::ui {

inline constexpr const char* LAST_TASK_EVENT_ID_KEY = "last_task_event_id";

struct ManualTaskSyncReport {
    std::size_t waiting = 0;     // waiting tasks the service returned
    std::size_t events = 0;      // task events received
    std::size_t reconciled = 0;  // tasks the reconcile returned
};

// Runs on a worker; a service failure throws MerchantClientApiError (what was merged before it
// stays merged).
ManualTaskSyncReport sync_tasks_manually(const api::MerchantClientApi& api,
                                         const store::ClientStore& store,
                                         const std::string& subject_id);

// "已从服务器同步 {n} 条等待开票任务", with "，任务事件 {events} 条，修正 {reconciled} 条" when
// there were events or reconciled tasks.
std::string manual_task_sync_line(const ManualTaskSyncReport& report);

}  // namespace kestrova::ui
