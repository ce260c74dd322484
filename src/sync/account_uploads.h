#pragma once

#include "sync/step_context.h"

// Local account settings go up (periodic passes only); nothing is posted either way.
namespace kestrova::sync {

// Sends every subject whose bank data was changed locally. A sent subject is unflagged unless it
// was changed again meanwhile; a failed one stays flagged for the next periodic pass.
void sync_subject_updates(const StepContext& context);

// Sends the active e-mail configuration (never its password) when it waits for upload and its
// back-off has passed. A failure is recorded with the growing delay; a success marks it synced
// unless it was saved again meanwhile (then the newer one goes next).
void sync_email_config(const StepContext& context);

}  // namespace kestrova::sync
