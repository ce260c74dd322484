#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// How the service's ISO-8601 time stamps are shown: in China time, "2026-07-28 17:32:04".
namespace kestrova::invoice {

inline constexpr const char* CHINA_TIMEZONE_NAME = "Asia/Shanghai";

// Which China time is used: the zone from the IANA time-zone database, or the fixed +08:00 offset
// that stands in for it when the database cannot be loaded.
enum class ChinaTimeZone { tz_database, fixed_offset };

// An ISO-8601 date or date-time (a final "Z" means +00:00, a date alone midnight, fractional
// seconds accepted) as "%Y-%m-%d %H:%M:%S", or "%Y-%m-%d %H:%M" without seconds. A time with an
// offset is converted to China time; one without is shown as it is. Text that does not parse comes
// back with every "T" made a blank, cut to 19 (or 16) characters. Blank gives "".
std::string format_client_datetime(std::string_view text, bool include_seconds = true);
std::string format_client_datetime(std::string_view text, bool include_seconds, ChinaTimeZone zone);

namespace detail {
std::string format_client_datetime_json(const nlohmann::json& value, bool include_seconds);
}

// The same for any JSON value's text form (null gives "").
template <std::same_as<nlohmann::json> Json>
std::string format_client_datetime(const Json& value, bool include_seconds = true) {
    return detail::format_client_datetime_json(value, include_seconds);
}

}  // namespace kestrova::invoice
