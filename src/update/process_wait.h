#pragma once

#include <chrono>
#include <cstdint>

namespace kestrova::update {

inline constexpr std::chrono::seconds DEFAULT_PROCESS_WAIT{60};

// True when no process with this id runs (at once for ids of 0 or less, which mean "nobody to wait
// for"), false when it still runs at the deadline.
bool wait_for_process_exit(std::int64_t pid,
                           std::chrono::milliseconds timeout = DEFAULT_PROCESS_WAIT);

}  // namespace kestrova::update
