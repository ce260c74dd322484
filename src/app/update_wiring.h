#pragma once

#include <functional>
#include <string>

#include "app/data_directory.h"
#include "app/startup_update.h"

// The update system as the client program wires it in: the service's version answer, the update
// wizard started for an accepted update, and the recovery of an update that was cut off.
namespace kestrova::app {

// The service's latest-version answer for a base URL: no device credentials, no client version,
// a 5-second time-out.
UpdateInfoFetcher service_update_info_fetcher();

// Starts the wizard (packaged build) or opens the download page (with open_url; the user's
// browser when empty) for an accepted decision.
UpdateStarter production_update_starter(const BuildFacts& build,
                                        std::function<bool(const std::string&)> open_url = {});

// Before anything else at start: rolls back an update of the install directory that was cut off.
// A failure is logged; the start goes on.
void recover_interrupted_update_at_start(const BuildFacts& build);

}  // namespace kestrova::app
