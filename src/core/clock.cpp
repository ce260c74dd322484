#include "core/clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace kestrova::core {

TimePoint SystemClock::now() const { return std::chrono::system_clock::now(); }

void SystemClock::sleep_for(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

bool Clock::sleep_for_unless_stopped(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) return false;
    sleep_for(duration);
    return !stop.stop_requested();
}

bool SystemClock::sleep_for_unless_stopped(std::chrono::milliseconds duration,
                                           std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Nothing notifies: the wait ends at the time-out or at the stop request, and a spurious
    // wake-up waits on (the predicate).
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

std::string format_iso_utc(TimePoint time) {
    using namespace std::chrono;
    const auto micros = time_point_cast<microseconds>(time);
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss clock{micros - day};
    std::string text =
        fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int(date.year()), unsigned(date.month()),
                    unsigned(date.day()), clock.hours().count(), clock.minutes().count(),
                    clock.seconds().count());
    const auto fraction = clock.subseconds().count();
    if (fraction != 0) text += fmt::format(".{:06}", fraction);
    return text + "+00:00";
}

std::string now_iso() { return format_iso_utc(std::chrono::system_clock::now()); }

}  // namespace kestrova::core
