#include "sync/wake_signal.h"

namespace kestrova::sync {

void WakeSignal::wake() {
    {
        const std::lock_guard lock(mutex_);
        pending_ = true;
    }
    woken_.notify_all();
}

bool WakeSignal::wait(std::stop_token stop, std::chrono::milliseconds longest) {
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, stop, longest, [this] { return pending_; });
    pending_ = false;
    return !stop.stop_requested();
}

}  // namespace kestrova::sync
