#pragma once

#include <optional>
#include <string_view>

#include <chrono>

namespace kestrova::store {

// Reads the ISO-8601 forms the service and the store write: a date, optionally "T" or a blank and
// a time with optional seconds and fraction, optionally "Z" or an offset (+08:00 or +0800).
// A time without offset counts as UTC. Anything else is nullopt. Microseconds, so that far-off
// years (an expiry of 2999) do not overflow.
using IsoTime = std::chrono::sys_time<std::chrono::microseconds>;
std::optional<IsoTime> parse_iso_time(std::string_view text);

// The current time in the same form.
IsoTime iso_now();

}  // namespace kestrova::store
