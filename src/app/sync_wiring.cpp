#include "app/sync_wiring.h"

namespace kestrova::app {

void SyncWiring::install(const std::shared_ptr<SyncWiring>& wiring, ui::WindowHooks& hooks) {
    hooks.window_created = [wiring](ui::MerchantClientApp& app) { wiring->bind(app); };
    hooks.start_sync_workers = [wiring](ui::MerchantClientApp& app) {
        wiring->start_sync_workers(app);
    };
    hooks.stop_sync_workers = [wiring](ui::MerchantClientApp&) {
        if (wiring->engine_) wiring->engine_->stop_workers();
    };
    hooks.sync_and_refresh_async = [wiring](ui::MerchantClientApp& app) {
        wiring->engine_of(app).sync_and_refresh_async();
    };
    hooks.trigger_task_result_sync = [wiring](ui::MerchantClientApp& app) {
        wiring->engine_of(app).trigger_task_result_sync();
    };
    hooks.wake_delivery_sender = [wiring](ui::MerchantClientApp& app) {
        wiring->engine_of(app).wake_delivery_sender();
    };
}

void SyncWiring::bind(ui::MerchantClientApp& app) {
    // The engine lives in the window's hooks, so it never outlives the window it asks for
    // session clients (on the UI thread only).
    engine_ = std::make_unique<sync::SyncEngine>(sync::SyncContext{
        app.store().db_path(), [&app] { return app.build_api(); }, app.shared_ui_queue(), clock_});
}

sync::SyncEngine& SyncWiring::engine_of(ui::MerchantClientApp& app) {
    if (!engine_) bind(app);
    return *engine_;
}

void SyncWiring::start_sync_workers(ui::MerchantClientApp& app) {
    std::stop_token login = app.worker_stop_token();
    if (login.stop_requested()) login = app.renew_worker_stop();
    engine_of(app).start_workers(login);
}

}  // namespace kestrova::app
