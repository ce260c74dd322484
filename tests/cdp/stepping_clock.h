#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <vector>

#include "cdp/wait_clock.h"

namespace kestrova::test {

// A wait clock whose time moves only by what is slept, at once: deadlines of any length pass
// without waiting, and what was slept is recorded. `on_sleep` runs at the start of every sleep
// (a test may request a stop there; the sleep then ends at once, as a real one would).
class SteppingClock final : public cdp::WaitClock {
  public:
    TimePoint now() const override { return TimePoint{} + elapsed; }
    bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) override {
        if (on_sleep) on_sleep();
        if (stop.stop_requested()) return false;
        slept.push_back(duration);
        elapsed += duration;
        return true;
    }
    std::chrono::milliseconds total() const { return elapsed; }

    std::chrono::milliseconds elapsed{0};
    std::vector<std::chrono::milliseconds> slept;
    std::function<void()> on_sleep;
};

}  // namespace kestrova::test
