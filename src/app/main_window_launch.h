#pragma once

namespace kestrova::store {
class ClientStore;
}

namespace kestrova::app {

// Runs the main window on the store when a display can be used; without one it says so and
// ends normally.
int run_main_window_if_display(store::ClientStore& store, bool startup_update_checked);

}  // namespace kestrova::app
