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

namespace kestrova::sync {

struct EngineState {
    EngineState(const std::filesystem::path& db_path, std::shared_ptr<UiQueue> ui_queue,
                std::shared_ptr<core::Clock> wait_clock)
        : store(db_path), queue(std::move(ui_queue)), clock(std::move(wait_clock)) {}

    const store::ClientStore store;
    const std::shared_ptr<UiQueue> queue;
    const std::shared_ptr<core::Clock> clock;
    SendingGates gates;
    std::atomic<int> poll_workers{0};
    std::atomic<int> sync_workers{0};
    std::atomic<int> short_lived{0};
};

// The workers' own stop signal of one login, set when the login's is.
struct SyncEngine::Login {
    struct Relay {
        mutable std::stop_source target;
        void operator()() const noexcept { target.request_stop(); }
    };

    explicit Login(std::stop_token login_stop)
        : login_signal(std::move(login_stop)), relay(login_signal, Relay{workers}) {}

    std::stop_token login_signal;
    std::stop_source workers;
    std::stop_callback<Relay> relay;
};

namespace {

using Shared = EngineState;
using Body = std::function<void(Shared&, const StepContext&)>;

// Runs body on a detached thread that keeps the shared state alive and is counted while it runs.
void launch(const std::shared_ptr<Shared>& shared, std::atomic<int> Shared::*counter,
            const char* name, api::MerchantClientApi client, Body body) {
    std::atomic<int>& count = (*shared).*counter;
    ++count;
    try {
        std::thread([shared, &count, name, client = std::move(client), body = std::move(body)] {
            const StepContext context{shared->store, client, *shared->queue, shared->gates};
            try {
                body(*shared, context);
            } catch (const std::exception& failure) {
                spdlog::error("sync thread {} failed: {}", name, failure.what());
            } catch (...) {
                spdlog::error("sync thread {} failed", name);
            }
            --count;
        }).detach();
    } catch (const std::system_error& failure) {
        --count;
        spdlog::error("sync thread {} not started: {}", name, failure.what());
    }
}

void poll_loop(Shared& shared, const StepContext& context) {
    run_poll_loop(context, *shared.clock);
}

void sync_loop(Shared& shared, const StepContext& context) {
    while (!context.stopped()) {
        run_background_sync_once(context);
        if (!shared.clock->sleep_for_unless_stopped(SYNC_SECONDS, context.stop())) return;
    }
}

}  // namespace

SyncEngine::SyncEngine(SyncContext context)
    : context_(std::move(context)),
      shared_(std::make_shared<EngineState>(context_.db_path, context_.queue, context_.clock)) {}

SyncEngine::~SyncEngine() {
    if (login_) login_->workers.request_stop();
}

bool SyncEngine::start_workers(std::stop_token login_stop) {
    if (login_ && login_->login_signal == login_stop && !login_->workers.stop_requested()) {
        return false;
    }
    if (login_) login_->workers.request_stop();
    login_ = std::make_unique<Login>(std::move(login_stop));
    if (login_->workers.stop_requested()) return false;
    api::MerchantClientApi client = context_.build_api();
    client.stop = login_->workers.get_token();
    launch(shared_, &Shared::poll_workers, "poll", client, poll_loop);
    // The sync worker's first pass is the login's start-up pass: a second one beside it would
    // send every fetch twice.
    launch(shared_, &Shared::sync_workers, "sync", client, sync_loop);
    spdlog::info("sync workers started");
    return true;
}

api::MerchantClientApi SyncEngine::background_client() const {
    api::MerchantClientApi client = context_.build_api();
    if (login_) client.stop = login_->workers.get_token();
    return client;
}

void SyncEngine::sync_and_refresh_async() {
    launch(shared_, &Shared::short_lived, "manual pass", background_client(),
           [](Shared&, const StepContext& context) { run_startup_sync_once(context); });
}

void SyncEngine::trigger_task_result_sync() {
    launch(shared_, &Shared::short_lived, "result upload", background_client(),
           [](Shared&, const StepContext& context) {
               run_contained("sync_task_results", context, [&] { sync_task_results(context); });
           });
}

void SyncEngine::trigger_official_pdf_upload_sync() {
    launch(shared_, &Shared::short_lived, "official upload", background_client(),
           [](Shared&, const StepContext& context) {
               run_contained("process_official_pdf_uploads", context,
                             [&] { process_official_pdf_uploads(context); });
           });
}

void SyncEngine::save_request_async(std::string request_id, model::ReviewPayload payload,
                                    bool approve_after_save) {
    launch(shared_, &Shared::short_lived, "request save", background_client(),
           [request_id = std::move(request_id), payload = std::move(payload), approve_after_save](
               Shared&, const StepContext& context) {
               save_request_to_server(context, request_id, payload, approve_after_save);
           });
}

void SyncEngine::delete_requests_async(std::vector<std::string> request_ids) {
    launch(shared_, &Shared::short_lived, "request delete", background_client(),
           [request_ids = std::move(request_ids)](Shared&, const StepContext& context) {
               delete_requests_from_server(context, request_ids);
           });
}

WorkerCounts SyncEngine::running_workers() const {
    return {shared_->poll_workers.load(), shared_->sync_workers.load(),
            shared_->short_lived.load()};
}

}  // namespace kestrova::sync
