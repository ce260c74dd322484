#pragma once

#include <functional>
#include <string_view>

#include "sync/step_context.h"

// The order of one sync pass: local work goes up before the service's state comes down.
namespace kestrova::sync {

enum class PassKind {
    // Start-up and manual passes: approvals, results, one official PDF, official quota, waiting
    // requests, task events, waiting tasks, announcements.
    startup,
    // The sync worker's passes: the same seven first steps, then subject bank data and the
    // e-mail configuration, then announcements.
    periodic,
};

// Runs every step of the pass in order; a step's failure never ends the pass. A stop request
// ends it before the next step.
void run_sync_pass(const StepContext& context, PassKind kind);

inline void run_startup_sync_once(const StepContext& context) {
    run_sync_pass(context, PassKind::startup);
}
inline void run_background_sync_once(const StepContext& context) {
    run_sync_pass(context, PassKind::periodic);
}

// Runs one step, containing every failure it did not handle itself: it is logged, and a local
// database failure (whose text is written for the merchant) is also posted as `error`.
void run_contained(std::string_view name, const StepContext& context,
                   const std::function<void()>& step);

}  // namespace kestrova::sync
