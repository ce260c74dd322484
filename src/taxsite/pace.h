#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

#include "cdp/wait_clock.h"
#include "core/environment.h"

namespace kestrova::taxsite {

// How fast the tax-site steps move. The site's risk control watches the pace, so every pause and
// poll interval of the steps is the stated one times `factor`: 1 (the default) is the human pace
// of a real run; tests and the demo lower it, and nothing else differs between those runs and a
// real one. Time-outs are never scaled: a step still waits as long for the site as at full pace.
struct PaceSettings {
    double factor = 1.0;
    // The one clock of the attempt's pauses and of its waits' deadlines; the process's monotonic
    // clock when empty.
    std::shared_ptr<cdp::WaitClock> clock{};
    // A number drawn uniformly from [low, high]; a seeded engine of the process when empty.
    std::function<double(double low, double high)> uniform{};
};

// The variable through which the demo and its end-to-end check lower the pace of the installed
// client: a factor from 0 to 1.
inline constexpr const char* PACE_FACTOR_VARIABLE = "KESTROVA_TAXSITE_PACE";

// The factor PACE_FACTOR_VARIABLE asks for; 1 when it is unset, or not a number from 0 to 1
// (which is logged, since a merchant never sets it and a typo must not go unnoticed).
double pace_factor_from(const core::EnvironmentReader& environment);

// Thrown by a pause or a wait when the run's stop was requested before the invoice was submitted.
// It is not a std::exception on purpose: the steps' own error guards (which turn an unexpected
// error into a false answer) must let it pass, and only the flow driver catches it.
using StopRequested = cdp::WaitStopped;

// The pauses of one invoice attempt. Until the form is submitted a stop ends any pause at once
// (StopRequested); from submission on, pauses run to their end and a stop is only noted, so that
// an issued invoice is always read and downloaded.
class Pace {
  public:
    Pace(PaceSettings settings, std::stop_token stop);

    // A pause drawn uniformly from [min_sec, max_sec] seconds, then scaled.
    void human_delay(double min_sec = 1.0, double max_sec = 2.5);
    // A fixed pause of the given seconds, scaled.
    void sleep(double seconds);
    // The pause between two looks of a waiting loop: scaled, but never below POLL_FLOOR, so that a
    // low pace does not flood the browser with look-ups.
    void poll(double seconds);

    bool stop_requested() const { return stop_.stop_requested(); }
    // Throws StopRequested when a stop was requested and the form is not submitted yet.
    void check_stop() const;
    // A fixed wait that is not part of the pace (a file-size comparison); never interrupted.
    void settle(std::chrono::milliseconds duration) { clock_->sleep_for(duration, {}); }

    // The clock of the waits, and the stop that may end them: none once stops are held.
    const std::shared_ptr<cdp::WaitClock>& clock() const { return clock_; }
    std::stop_token wait_stop() const { return holding_stops_ ? std::stop_token() : stop_; }
    cdp::WaitClock::TimePoint now() const { return clock_->now(); }
    double seconds_since(cdp::WaitClock::TimePoint start) const;

    // From now on stops no longer interrupt.
    void hold_stops() { holding_stops_ = true; }
    bool holding_stops() const { return holding_stops_; }

    double factor() const { return factor_; }
    std::chrono::milliseconds scaled(double seconds) const;

    static constexpr std::chrono::milliseconds POLL_FLOOR{20};

  private:
    void pause(std::chrono::milliseconds duration);

    double factor_;
    std::shared_ptr<cdp::WaitClock> clock_;
    std::function<double(double, double)> uniform_;
    std::stop_token stop_;
    bool holding_stops_ = false;
};

}  // namespace kestrova::taxsite
