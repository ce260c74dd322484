#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "api/merchant_client_api.h"
#include "store/client_store.h"
#include "store/iso_time.h"

namespace kestrova::sync {

// How far before its first attempt a task the service made for a draft may be dated (the
// service's clock is not ours).
inline constexpr std::chrono::minutes MANUAL_TASK_CLOCK_MARGIN{10};

// Creates the manual entry's tasks on the service so that one draft never becomes two tasks. The
// creation call has no idempotency key: when its answer is lost (a time-out, a dropped
// connection) the service may have made the task all the same. Then, and before any later save
// of the same draft, the service's waiting tasks are searched for one identical to the draft,
// dated from its first attempt on and not known here before it, and that task is adopted.
class ManualTaskCreation {
  public:
    // The created (or adopted) task, stored locally. Throws the API's error when the task was not
    // made; when the outcome could not be settled, the next call with the same draft settles it.
    model::InvoiceTask create(const api::MerchantClientApi& client, const store::ClientStore& store,
                              const api::ManualTaskDraft& draft);

  private:
    // A draft whose creation may have reached the service.
    struct Unsettled {
        api::ManualTaskDraft draft;
        store::IsoTime first_attempt;
        std::set<std::string> known_task_ids;
    };

    std::mutex mutex_;
    std::optional<Unsettled> unsettled_;
};

// Whether a task of the service is the one a draft asked for: the same subject, buyer, note,
// total and lines (amounts compared as numbers).
bool task_matches_draft(const model::InvoiceTask& task, const api::ManualTaskDraft& draft);

}  // namespace kestrova::sync
