#pragma once

#include "taxsite/site_session.h"

namespace kestrova::taxsite {

// Brings the tab to the workbench (我的工作台), where the identity shows: through the menu's
// "首页", after closing what a blank form left over the page (its ticket panel, the bank prompt)
// without choosing anything. True once the workbench shows; false with the reason written.
bool return_to_workbench(SiteSession& site);

}  // namespace kestrova::taxsite
