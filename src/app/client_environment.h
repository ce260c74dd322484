#pragma once

#include "sync/background_jobs.h"
#include "ui/merchant_client_app.h"

namespace kestrova::app {

// The main window's production environment: the service over HTTP, message boxes, background
// threads on `jobs` (which must outlive the window), the desktop's browser and file manager, and
// the sync engine in its hooks.
ui::AppEnvironment production_app_environment(sync::BackgroundJobs& jobs);

}  // namespace kestrova::app
