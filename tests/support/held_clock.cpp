#include "support/held_clock.h"

namespace kestrova::test {

bool HeldClock::sleep_for_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    waits_.push_back(duration);
    ++waiting_;
    changed_.notify_all();
    const int passes = passes_;
    const bool passed = changed_.wait(lock, stop, [&] { return passes_ != passes; });
    --waiting_;
    changed_.notify_all();
    return passed && !stop.stop_requested();
}

void HeldClock::pass_waits() {
    std::lock_guard lock(mutex_);
    ++passes_;
    changed_.notify_all();
}

bool HeldClock::wait_for_waiters(int count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ >= count; });
}

int HeldClock::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

std::vector<std::chrono::milliseconds> HeldClock::waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

}  // namespace kestrova::test
