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
#include "sync/delivery_sender.h"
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
    // Time and the stop-aware waits (the 30-second pause, the long polls' pacing); also the time
    // the delivery sender decides its retries by.
    std::shared_ptr<core::Clock> clock;
    // One SMTP attempt of an invoice mail; empty: system_invoice_mail_attempt().
    InvoiceMailAttempt send_invoice_mail{};
};

// The longest the delivery sender waits between two passes when nobody wakes it.
inline constexpr std::chrono::seconds DELIVERY_IDLE_SECONDS{30};

// Background threads alive at one moment.
struct WorkerCounts {
    int poll = 0;
    int sync = 0;
    // Manual passes, triggers and the review section's operations, waiting or running.
    int short_lived = 0;
    int delivery = 0;

    bool operator==(const WorkerCounts&) const = default;
};

struct StepContext;

// The background side of the client: the poll worker keeping one long poll outstanding, the sync
// worker running a periodic pass at once and then every SYNC_SECONDS, the delivery sender (first
// returning deliveries an ended client left half-sent, then a pass whenever woken and at least
// every DELIVERY_IDLE_SECONDS), one worker running the
// manual passes and upload triggers in the order they came, and one running the review section's
// service operations. The engine owns every thread: stop_workers (and the destructor) returns
// only once the workers of the login have ended, which is quick, as every wait and call of theirs
// ends at the stop. Workers report to the UI thread only through the queue.
//
// Each login hands its workers a stop signal of their own, linked to the login's: setting the
// login's signal ends that login's waits and calls at once, and workers of an earlier login never
// carry on into the next one. The sending steps (approvals, results, official uploads) run one at
// a time across all threads; fetch steps may overlap.
//
// Call it on the UI thread.
class SyncEngine {
  public:
    explicit SyncEngine(SyncContext context);
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    // Starts the poll worker and the sync worker (whose first pass runs at once) for the login
    // whose stop signal is login_stop, after ending those of an earlier login and the work queued
    // outside any login; does nothing when that login's workers already run or its signal is set.
    // True when it started them.
    bool start_workers(std::stop_token login_stop);
    // Stops the workers of the current login, drops the work queued for it and returns once all
    // of it has ended (logout, password change, window close).
    void stop_workers();

    // One start-up pass on the pass worker (the review section's "立即同步", a change of its
    // subject filter, queued approvals, the new-request notice's "查看").
    void sync_and_refresh_async();
    // The result and edit upload, and one official PDF upload, on the pass worker (the tasks
    // section: after a run, after an edit, after queueing a PDF).
    void trigger_task_result_sync();
    void trigger_official_pdf_upload_sync();
    // A delivery was recorded (an issued invoice, a resend): the delivery sender goes at once.
    void wake_delivery_sender();

    // The review section's operations, on the operation worker; their outcome arrives as the
    // request_* messages (see request_operations.h).
    void save_request_async(std::string request_id, model::ReviewPayload payload,
                            bool approve_after_save);
    void delete_requests_async(std::vector<std::string> request_ids);

    WorkerCounts running_workers() const;

  private:
    struct Login;
    struct Queues;
    enum class Work { pass, operation };

    // A session client for queued work, stopped with the current login (or with the engine,
    // outside a login).
    api::MerchantClientApi background_client() const;
    void post(Work work, const char* name, std::function<void(const StepContext&)> body);

    SyncContext context_;
    std::unique_ptr<EngineState> shared_;
    std::unique_ptr<Queues> queues_;
    std::unique_ptr<Login> login_;
    std::stop_source idle_stop_;
};

}  // namespace kestrova::sync
