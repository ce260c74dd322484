#pragma once

#include <memory>

#include "core/clock.h"
#include "sync/sync_engine.h"
#include "ui/merchant_client_app.h"

namespace kestrova::app {

// The sync engine of the main window, plugged into the window's hooks: bound to the window's
// session and queue when the window is created, its workers started by the update gate, its
// manual pass and triggers behind the window's and the sections' buttons.
class SyncWiring {
  public:
    explicit SyncWiring(std::shared_ptr<core::Clock> clock) : clock_(std::move(clock)) {}

    // Sets window_created, start_sync_workers (called by the update gate once the workers may
    // run), stop_sync_workers, sync_and_refresh_async and the two triggers.
    static void install(const std::shared_ptr<SyncWiring>& wiring, ui::WindowHooks& hooks);

    void bind(ui::MerchantClientApp& app);
    // Starts the workers of the window's current login (a fresh stop signal after a logout);
    // nothing when they already run.
    void start_sync_workers(ui::MerchantClientApp& app);
    // The engine once bound (sections built later take their operations from it).
    sync::SyncEngine* engine() const { return engine_.get(); }

  private:
    sync::SyncEngine& engine_of(ui::MerchantClientApp& app);

    std::shared_ptr<core::Clock> clock_;
    std::unique_ptr<sync::SyncEngine> engine_;
};

}  // namespace kestrova::app
