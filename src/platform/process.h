#pragma once

#include <chrono>
#include <cstdint>

namespace kestrova::platform {

// Whether a process with this id exists and has not ended (an ended but not yet reaped child
// counts as ended). Ids of 0 or less never run.
bool is_process_running(std::int64_t pid);

// The id of this process.
std::int64_t current_process_id();

// Waits until the process has ended or the time-out has passed; true when it is gone.
bool wait_for_process_exit(std::int64_t pid, std::chrono::milliseconds timeout);

}  // namespace kestrova::platform
