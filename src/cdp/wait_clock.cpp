#include "cdp/wait_clock.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace kestrova::cdp {

bool SteadyWaitClock::sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) return false;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Nothing notifies: the wait ends at the time-out or at the stop request.
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

std::shared_ptr<WaitClock> steady_wait_clock() {
    static const auto clock = std::make_shared<SteadyWaitClock>();
    return clock;
}

bool poll_until(WaitClock& clock, const std::stop_token& stop, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval, const std::function<bool()>& look) {
    const auto deadline = clock.now() + timeout;
    while (true) {
        if (stop.stop_requested()) throw WaitStopped{};
        if (look()) return true;
        const auto now = clock.now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (!clock.sleep_for(std::clamp(left, std::chrono::milliseconds(1), interval), stop)) {
            throw WaitStopped{};
        }
    }
}

}  // namespace kestrova::cdp
