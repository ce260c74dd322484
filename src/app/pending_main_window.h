#pragma once

namespace kestrova::store {
class ClientStore;
}

namespace kestrova::app {

// Stands in for the main window until its sections are built: shows the client's name and where
// its data lives, and runs the event loop until closed.
int run_pending_main_window(store::ClientStore& store, bool startup_update_checked);

}  // namespace kestrova::app
