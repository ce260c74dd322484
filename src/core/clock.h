#pragma once

#include <chrono>
#include <stop_token>
#include <string>

namespace kestrova::core {

using TimePoint = std::chrono::system_clock::time_point;

// Time and sleeping behind one interface, so that human-paced waits run at full speed in tests.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // Sleeps like sleep_for but returns as soon as stop is requested: true when the whole time
    // passed, false when stopped (at once when stop was requested before). Clocks that do not
    // override it (fakes) sleep with sleep_for unless stop was already requested.
    virtual bool sleep_for_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop);
};

class SystemClock final : public Clock {
  public:
    TimePoint now() const override;
    void sleep_for(std::chrono::milliseconds duration) override;
    bool sleep_for_unless_stopped(std::chrono::milliseconds duration,
                                  std::stop_token stop) override;
};

// UTC ISO-8601 text with "+00:00", with microseconds only when they are not zero
// (2026-07-15T03:04:05.123456+00:00 or 2026-07-15T03:04:05+00:00).
std::string format_iso_utc(TimePoint time);

// format_iso_utc of the current time.
std::string now_iso();

}  // namespace kestrova::core
