#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "api/merchant_client_api.h"
#include "core/clock.h"
#include "model/review_payload.h"
#include "sync/ui_queue.h"

namespace kestrova::sync {

// The state the engine's threads share with it (the store, the queue, the gates, the counts).
struct EngineState;

// Pause between the end of one periodic pass and the start of the next.
inline constexpr std::chrono::seconds SYNC_SECONDS{30};

// What the engine takes from the window.
struct SyncContext {
    // The client.db the engine's threads work on (through a store of their own).
    std::filesystem::path db_path;
    // A session client of the current login; called on the UI thread only.
    std::function<api::MerchantClientApi()> build_api;
    std::shared_ptr<UiQueue> queue;
    // Time and the stop-aware waits (the 30-second pause, the long polls' pacing).
    std::shared_ptr<core::Clock> clock;
};

// Background threads alive at one moment.
struct WorkerCounts {
    int poll = 0;
    int sync = 0;
    // Manual passes, triggers and the review section's operations.
    int short_lived = 0;

    bool operator==(const WorkerCounts&) const = default;
};

// The background side of the client: the poll worker keeping one long poll outstanding, the sync
// worker running a periodic pass at once and then every SYNC_SECONDS, manual passes,
// the upload triggers and the review section's service operations. Every thread is detached (none
// holds the process open) and reports to the UI thread only through the queue.
//
// Each login hands its workers a stop signal of their own, linked to the login's: setting the
// login's signal ends that login's waits and calls at once, and workers of an earlier login never
// carry on into the next one. The sending steps (approvals, results, official uploads) run one at
// a time across all threads; fetch steps may overlap.
//
// Call it on the UI thread. The threads share the engine's state and may outlive the object.
class SyncEngine {
  public:
    explicit SyncEngine(SyncContext context);
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Starts the poll worker and the sync worker (whose first pass runs at once) for the login
    // whose stop signal is login_stop; does nothing when that login's workers already run or its
    // signal is set. True when it started them.
    bool start_workers(std::stop_token login_stop);

    // One start-up pass on a thread of its own (the review section's "立即同步", a change of its
    // subject filter, queued approvals, the new-request notice's "查看").
    void sync_and_refresh_async();
    // The result and edit upload, and one official PDF upload, each on a thread of its own (the
    // tasks section: after a run, after an edit, after queueing a PDF).
    void trigger_task_result_sync();
    void trigger_official_pdf_upload_sync();

    // The review section's operations, each on a thread of its own; their outcome arrives as the
    // request_* messages (see request_operations.h).
    void save_request_async(std::string request_id, model::ReviewPayload payload,
                            bool approve_after_save);
    void delete_requests_async(std::vector<std::string> request_ids);

    WorkerCounts running_workers() const;

  private:
    struct Login;

    // A session client for a short-lived thread, stopped with the current login.
    api::MerchantClientApi background_client() const;

    SyncContext context_;
    std::shared_ptr<EngineState> shared_;
    std::unique_ptr<Login> login_;
};

}  // namespace kestrova::sync
