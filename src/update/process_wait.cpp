#include "update/process_wait.h"

#include <spdlog/spdlog.h>

#include "platform/process.h"

namespace kestrova::update {

bool wait_for_process_exit(std::int64_t pid, std::chrono::milliseconds timeout) {
    if (pid <= 0) return true;
    spdlog::info("waiting up to {} ms for process {} to exit", timeout.count(), pid);
    const bool ended = platform::wait_for_process_exit(pid, timeout);
    if (!ended) spdlog::warn("process {} still running after {} ms", pid, timeout.count());
    return ended;
}

}  // namespace kestrova::update
