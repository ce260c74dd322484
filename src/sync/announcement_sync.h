#pragma once

#include "sync/step_context.h"

namespace kestrova::sync {

// Replaces the local announcements with the service's current list (an empty list empties them)
// and posts `sidebar_announcements_synced` with their number; a failure changes nothing and
// posts nothing.
void sync_sidebar_announcements(const StepContext& context);

}  // namespace kestrova::sync
