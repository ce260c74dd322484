#pragma once

#include "cdp/tab.h"

namespace kestrova::taxsite {

// Adds the tax-site page modules (M.navigation, M.panels, M.form, M.result, M.record) to the tab's
// page helpers. Idempotent.
void add_site_scripts(cdp::Tab& tab);

}  // namespace kestrova::taxsite
