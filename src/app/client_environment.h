#pragma once

#include "ui/merchant_client_app.h"

namespace kestrova::app {

// The main window's production environment: the service over HTTP, message boxes, detached
// background threads, the desktop's browser and file manager, and the sync engine in its hooks.
ui::AppEnvironment production_app_environment();

}  // namespace kestrova::app
