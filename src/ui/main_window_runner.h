#pragma once

#include "ui/merchant_client_app.h"

namespace kestrova::ui {

// Creates the main window on the store in the environment, runs the event loop until it closes
// and returns 0. Uses the running QApplication when there is one.
int run_main_window(kestrova::store::ClientStore& store, bool startup_update_checked,
                    AppEnvironment env);

}  // namespace kestrova::ui
