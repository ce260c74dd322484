#include "taxsite/pace.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <string>

#include <spdlog/spdlog.h>

namespace kestrova::taxsite {

namespace {

double process_uniform(double low, double high) {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_real_distribution<double>(low, high)(engine);
}

}  // namespace

double pace_factor_from(const core::EnvironmentReader& environment) {
    const std::optional<std::string> text = environment(PACE_FACTOR_VARIABLE);
    if (!text || text->empty()) return 1.0;
    try {
        std::size_t used = 0;
        const double factor = std::stod(*text, &used);
        if (used == text->size() && factor >= 0.0 && factor <= 1.0) return factor;
    } catch (const std::exception&) {
        // Not a number: the human pace, as below.
    }
    spdlog::warn("{}={} is not a factor from 0 to 1: the tax site runs at the human pace",
                 PACE_FACTOR_VARIABLE, *text);
    return 1.0;
}

Pace::Pace(PaceSettings settings, std::stop_token stop)
    : factor_(std::isfinite(settings.factor) ? std::max(0.0, settings.factor) : 1.0),
      clock_(settings.clock ? std::move(settings.clock) : cdp::steady_wait_clock()),
      uniform_(settings.uniform ? std::move(settings.uniform) : process_uniform),
      stop_(std::move(stop)) {}

std::chrono::milliseconds Pace::scaled(double seconds) const {
    return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * factor_ * 1000.0));
}

void Pace::human_delay(double min_sec, double max_sec) {
    const double low = std::min(min_sec, max_sec);
    const double high = std::max(min_sec, max_sec);
    pause(scaled(low == high ? low : uniform_(low, high)));
}

void Pace::sleep(double seconds) { pause(scaled(seconds)); }

void Pace::poll(double seconds) { pause(std::max(scaled(seconds), POLL_FLOOR)); }

void Pace::check_stop() const {
    if (!holding_stops_ && stop_.stop_requested()) throw StopRequested{};
}

void Pace::pause(std::chrono::milliseconds duration) {
    check_stop();
    if (duration.count() > 0 && !clock_->sleep_for(duration, wait_stop())) check_stop();
}

double Pace::seconds_since(cdp::WaitClock::TimePoint start) const {
    return std::chrono::duration<double>(clock_->now() - start).count();
}

}  // namespace kestrova::taxsite
