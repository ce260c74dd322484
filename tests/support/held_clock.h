#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

#include "core/clock.h"

namespace kestrova::test {

// A clock whose stop-aware waits last until the test lets them pass or their stop signal is set,
// so the loops run one pass at a time under the test's control and no test sleeps. Plain sleeps
// pass at once; the time is the real time.
class HeldClock final : public core::Clock {
  public:
    core::TimePoint now() const override { return std::chrono::system_clock::now(); }
    void sleep_for(std::chrono::milliseconds) override {}
    bool sleep_for_unless_stopped(std::chrono::milliseconds duration,
                                  std::stop_token stop) override;

    // Lets every wait begun so far end as if its time had passed.
    void pass_waits();
    // Waits (up to a generous deadline) until `count` waits are in progress.
    bool wait_for_waiters(int count) const;
    int waiting() const;
    // Every duration waited for so far, in order.
    std::vector<std::chrono::milliseconds> waits() const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    int passes_ = 0;
    int waiting_ = 0;
    std::vector<std::chrono::milliseconds> waits_;
};

}  // namespace kestrova::test
