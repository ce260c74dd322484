#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

namespace kestrova::cdp {

// Thrown by a wait whose stop was requested. It is not a std::exception on purpose: the error
// guards of the steps (which turn an unexpected error into a false answer) must let it pass, so
// that only the one who asked for the stop sees it.
struct WaitStopped {};

// The time of every wait: a monotonic reading for deadlines and a sleep that a stop ends at once.
// Tests inject one that runs ahead of real time.
class WaitClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~WaitClock() = default;
    virtual TimePoint now() const = 0;
    // Sleeps for the duration, or until stop is requested: false when it was.
    virtual bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

class SteadyWaitClock final : public WaitClock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) override;
};

// The process's real clock.
std::shared_ptr<WaitClock> steady_wait_clock();

// Looks until `look` answers true (true) or the time-out has passed (false), with at least one
// look and `interval` between looks. A stop request ends the wait with WaitStopped.
bool poll_until(WaitClock& clock, const std::stop_token& stop, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval, const std::function<bool()>& look);

}  // namespace kestrova::cdp
