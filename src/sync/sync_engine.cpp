#include "sync/sync_engine.h"

#include <atomic>
#include <thread>

#include <spdlog/spdlog.h>

#include "store/client_store.h"
#include "sync/official_upload.h"
#include "sync/poll_loop.h"
#include "sync/request_operations.h"
#include "sync/result_upload.h"
#include "sync/step_context.h"
#include "sync/sync_passes.h"
#include "sync/wake_signal.h"
#include "sync/work_queue.h"

namespace kestrova::sync {

struct EngineState {
    EngineState(const std::filesystem::path& db_path, std::shared_ptr<UiQueue> ui_queue,
                std::shared_ptr<core::Clock> wait_clock, InvoiceMailAttempt mail_attempt)
        : store(db_path),
          queue(std::move(ui_queue)),
          clock(std::move(wait_clock)),
          send_invoice_mail(mail_attempt ? std::move(mail_attempt)
                                         : system_invoice_mail_attempt()) {}

    const store::ClientStore store;
    const std::shared_ptr<UiQueue> queue;
    const std::shared_ptr<core::Clock> clock;
    const InvoiceMailAttempt send_invoice_mail;
    SendingGates gates;
    WakeSignal delivery_wake;
    std::atomic<int> poll_workers{0};
    std::atomic<int> sync_workers{0};
    std::atomic<int> delivery_workers{0};
};

namespace {

using Body = std::function<void(const StepContext&)>;

// Runs body with a step context of the client, containing every failure.
void run_body(EngineState& state, const char* name, const api::MerchantClientApi& client,
              const Body& body) {
    const StepContext context{state.store, client, *state.queue, state.gates};
    try {
        body(context);
    } catch (const std::exception& failure) {
        spdlog::error("sync thread {} failed: {}", name, failure.what());
    } catch (...) {
        spdlog::error("sync thread {} failed", name);
    }
}

// A long-running worker of one login, counted while it runs.
std::jthread start_worker(EngineState& state, std::atomic<int>& counter, const char* name,
                          api::MerchantClientApi client, Body body) {
    ++counter;
    try {
        return std::jthread(
            [&state, &counter, name, client = std::move(client), body = std::move(body)] {
                run_body(state, name, client, body);
                --counter;
            });
    } catch (const std::system_error& failure) {
        --counter;
        spdlog::error("sync thread {} not started: {}", name, failure.what());
        return {};
    }
}

void sync_loop(EngineState& state, const StepContext& context) {
    while (!context.stopped()) {
        run_background_sync_once(context);
        if (!state.clock->sleep_for_unless_stopped(SYNC_SECONDS, context.stop())) return;
    }
}

// Deliveries a client left half-sent wait again first; only this worker sends, and it is one.
void delivery_loop(EngineState& state, const StepContext& context) {
    run_contained("requeue_interrupted_deliveries", context, [&] {
        for (const std::int64_t id : context.store.requeue_interrupted_deliveries()) {
            spdlog::warn("delivery {} was interrupted by the client's end; it is sent again", id);
        }
    });
    const DeliveryServices services{*state.clock, state.send_invoice_mail};
    while (!context.stopped()) {
        run_contained("send_due_deliveries", context,
                      [&] { send_due_deliveries(context, services); });
        if (!state.delivery_wake.wait(context.stop(), DELIVERY_IDLE_SECONDS)) return;
    }
}

}  // namespace

// The workers of one login: their stop signal, set when the login's is, and the two loops.
struct SyncEngine::Login {
    struct Relay {
        mutable std::stop_source target;
        void operator()() const noexcept { target.request_stop(); }
    };

    explicit Login(std::stop_token login_stop)
        : login_signal(std::move(login_stop)), relay(login_signal, Relay{workers}) {}
    // Joins the loops (they end at once: their waits and calls are stopped).
    ~Login() { workers.request_stop(); }

    std::stop_token login_signal;
    std::stop_source workers;
    std::stop_callback<Relay> relay;
    std::jthread poll;
    std::jthread sync;
    std::jthread deliveries;
};

// The queued work beside the loops: passes and triggers on one worker, the review section's
// operations on another, so that a save never waits behind a pass.
struct SyncEngine::Queues {
    WorkQueue passes{"sync pass"};
    WorkQueue operations{"request operation"};

    void clear_and_wait() {
        passes.clear_and_wait();
        operations.clear_and_wait();
    }
};

SyncEngine::SyncEngine(SyncContext context)
    : context_(std::move(context)),
      shared_(std::make_unique<EngineState>(context_.db_path, context_.queue, context_.clock,
                                            context_.send_invoice_mail)),
      queues_(std::make_unique<Queues>()) {}

SyncEngine::~SyncEngine() {
    // The queues then drop what waits and join what runs, which ends at once.
    idle_stop_.request_stop();
    stop_workers();
}

bool SyncEngine::start_workers(std::stop_token login_stop) {
    if (login_ && login_->login_signal == login_stop && !login_->workers.stop_requested()) {
        return false;
    }
    stop_workers();
    // Work queued before any login is stale now (the login's first pass does it all), and it
    // must not hold up the login's own stop.
    idle_stop_.request_stop();
    queues_->clear_and_wait();
    idle_stop_ = std::stop_source();
    login_ = std::make_unique<Login>(std::move(login_stop));
    if (login_->workers.stop_requested()) return false;
    api::MerchantClientApi client = context_.build_api();
    client.stop = login_->workers.get_token();
    EngineState& state = *shared_;
    login_->poll = start_worker(
        state, state.poll_workers, "poll", client,
        [&state](const StepContext& context) { run_poll_loop(context, *state.clock); });
    // The sync worker's first pass is the login's start-up pass: a second one beside it would
    // send every fetch twice.
    login_->sync =
        start_worker(state, state.sync_workers, "sync", client,
                     [&state](const StepContext& context) { sync_loop(state, context); });
    login_->deliveries =
        start_worker(state, state.delivery_workers, "delivery", client,
                     [&state](const StepContext& context) { delivery_loop(state, context); });
    spdlog::info("sync workers started");
    return true;
}

void SyncEngine::stop_workers() {
    if (!login_) return;
    login_->workers.request_stop();
    // Queued work of the login is dropped; what runs ends at once, its calls being stopped.
    queues_->clear_and_wait();
    login_.reset();
    spdlog::info("sync workers stopped");
}

api::MerchantClientApi SyncEngine::background_client() const {
    api::MerchantClientApi client = context_.build_api();
    client.stop = login_ ? login_->workers.get_token() : idle_stop_.get_token();
    return client;
}

void SyncEngine::post(Work work, const char* name, Body body) {
    WorkQueue& queue = work == Work::pass ? queues_->passes : queues_->operations;
    queue.post([&state = *shared_, name, client = background_client(), body = std::move(body)] {
        run_body(state, name, client, body);
    });
}

void SyncEngine::sync_and_refresh_async() {
    post(Work::pass, "manual pass",
         [](const StepContext& context) { run_startup_sync_once(context); });
}

void SyncEngine::trigger_task_result_sync() {
    post(Work::pass, "result upload", [](const StepContext& context) {
        run_contained("sync_task_results", context, [&] { sync_task_results(context); });
    });
}

void SyncEngine::trigger_official_pdf_upload_sync() {
    post(Work::pass, "official upload", [](const StepContext& context) {
        run_contained("process_official_pdf_uploads", context,
                      [&] { process_official_pdf_uploads(context); });
    });
}

void SyncEngine::save_request_async(std::string request_id, model::ReviewPayload payload,
                                    bool approve_after_save) {
    post(Work::operation, "request save",
         [request_id = std::move(request_id), payload = std::move(payload),
          approve_after_save](const StepContext& context) {
             save_request_to_server(context, request_id, payload, approve_after_save);
         });
}

void SyncEngine::delete_requests_async(std::vector<std::string> request_ids) {
    post(Work::operation, "request delete",
         [request_ids = std::move(request_ids)](const StepContext& context) {
             delete_requests_from_server(context, request_ids);
         });
}

void SyncEngine::wake_delivery_sender() { shared_->delivery_wake.wake(); }

WorkerCounts SyncEngine::running_workers() const {
    return {shared_->poll_workers.load(), shared_->sync_workers.load(),
            static_cast<int>(queues_->passes.pending() + queues_->operations.pending()),
            shared_->delivery_workers.load()};
}

}  // namespace kestrova::sync
