#include "invoice/datetime_display.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <version>

// The standard library's time-zone database where it has one (MSVC), else date/tz with the same
// interface (libstdc++ 12 has none).
#if defined(__cpp_lib_chrono) && __cpp_lib_chrono >= 201907L
namespace tzdb = std::chrono;
#else
#include <date/date.h>
#include <date/tz.h>
namespace tzdb = date;
#endif

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/text.h"

namespace kestrova::invoice {
namespace {

using Microseconds = std::chrono::microseconds;

// Asia/Shanghai from the database, loaded once; nullptr when it cannot be found, and then the
// fixed offset serves.
const tzdb::time_zone* china_zone_from_database() {
    static const tzdb::time_zone* const zone = []() -> const tzdb::time_zone* {
        try {
            return tzdb::locate_zone(CHINA_TIMEZONE_NAME);
        } catch (const std::exception& error) {
            spdlog::warn("time zone {} not available, using +08:00: {}", CHINA_TIMEZONE_NAME,
                         error.what());
            return nullptr;
        }
    }();
    return zone;
}

struct IsoTime {
    tzdb::local_time<Microseconds> local;
    std::optional<Microseconds> offset;  // east of UTC
};

class IsoReader {
  public:
    explicit IsoReader(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool take(char c) {
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }
    bool digit_ahead() const {
        return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
    }

    // Exactly `count` digits.
    std::optional<int> number(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!digit_ahead()) return std::nullopt;
            value = value * 10 + (text_[pos_++] - '0');
        }
        return value;
    }

    // A fraction's digits (at least one) as microseconds; digits beyond the sixth are dropped.
    std::optional<Microseconds> fraction() {
        if (!digit_ahead()) return std::nullopt;
        std::int64_t micros = 0;
        int digits = 0;
        while (digit_ahead()) {
            if (digits < 6) {
                micros = micros * 10 + (text_[pos_] - '0');
                ++digits;
            }
            ++pos_;
        }
        for (; digits < 6; ++digits) micros *= 10;
        return Microseconds(micros);
    }

    // HH[[:]MM[[:]SS[(.|,)fraction]]], the separators used consistently.
    std::optional<Microseconds> clock_time(int max_hour) {
        const std::optional<int> hour = number(2);
        if (!hour || *hour > max_hour) return std::nullopt;
        Microseconds time = std::chrono::hours(*hour);
        const bool extended = peek(':');
        if (!take(':') && !digit_ahead()) return time;
        const std::optional<int> minute = number(2);
        if (!minute || *minute > 59) return std::nullopt;
        time += std::chrono::minutes(*minute);
        if (extended ? !take(':') : !digit_ahead()) return time;
        const std::optional<int> second = number(2);
        if (!second || *second > 59) return std::nullopt;
        time += std::chrono::seconds(*second);
        if (take('.') || take(',')) {
            const std::optional<Microseconds> micros = fraction();
            if (!micros) return std::nullopt;
            time += *micros;
        }
        return time;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::optional<IsoTime> parse_iso(std::string_view text) {
    IsoReader reader(text);
    const std::optional<int> year = reader.number(4);
    if (!year) return std::nullopt;
    const bool extended = reader.take('-');
    const std::optional<int> month = reader.number(2);
    if (!month || (extended && !reader.take('-'))) return std::nullopt;
    const std::optional<int> day = reader.number(2);
    if (!day) return std::nullopt;
    const tzdb::year_month_day ymd{tzdb::year(*year), tzdb::month(static_cast<unsigned>(*month)),
                                   tzdb::day(static_cast<unsigned>(*day))};
    if (*year < 1 || !ymd.ok()) return std::nullopt;
    IsoTime result{tzdb::local_days(ymd), std::nullopt};
    if (reader.at_end()) return result;

    if (!reader.take('T') && !reader.take(' ')) return std::nullopt;
    const std::optional<Microseconds> time = reader.clock_time(23);
    if (!time) return std::nullopt;
    result.local += *time;
    if (reader.at_end()) return result;

    const bool west = reader.peek('-');
    if (!reader.take('+') && !reader.take('-')) return std::nullopt;
    const std::optional<Microseconds> offset = reader.clock_time(23);
    if (!offset || !reader.at_end()) return std::nullopt;
    result.offset = west ? -*offset : *offset;
    return result;
}

std::optional<std::string> format_china_time(const IsoTime& time, bool include_seconds,
                                             ChinaTimeZone zone) {
    tzdb::local_time<Microseconds> shown = time.local;
    if (time.offset) {
        const tzdb::sys_time<Microseconds> utc{time.local.time_since_epoch() - *time.offset};
        const tzdb::time_zone* database_zone =
            zone == ChinaTimeZone::tz_database ? china_zone_from_database() : nullptr;
        if (database_zone != nullptr) {
            shown = database_zone->to_local(utc);
        } else {
            shown = tzdb::local_time<Microseconds>{utc.time_since_epoch() + std::chrono::hours(8)};
        }
    }
    const auto day = tzdb::floor<tzdb::days>(shown);
    const tzdb::year_month_day ymd{day};
    const int year = static_cast<int>(ymd.year());
    if (year < 1 || year > 9999) return std::nullopt;
    const tzdb::hh_mm_ss clock{tzdb::floor<std::chrono::seconds>(shown - day)};
    const std::string text = fmt::format(
        "{:04}-{:02}-{:02} {:02}:{:02}", year, static_cast<unsigned>(ymd.month()),
        static_cast<unsigned>(ymd.day()), clock.hours().count(), clock.minutes().count());
    if (!include_seconds) return text;
    return fmt::format("{}:{:02}", text, clock.seconds().count());
}

}  // namespace

std::string format_client_datetime(std::string_view raw, bool include_seconds) {
    return format_client_datetime(raw, include_seconds, ChinaTimeZone::tz_database);
}

std::string format_client_datetime(std::string_view raw, bool include_seconds, ChinaTimeZone zone) {
    const std::string text = core::trim(raw);
    if (text.empty()) return text;
    std::string iso = text;
    if (iso.ends_with('Z')) iso.replace(iso.size() - 1, 1, "+00:00");
    if (const std::optional<IsoTime> time = parse_iso(iso)) {
        if (std::optional<std::string> shown = format_china_time(*time, include_seconds, zone)) {
            return *shown;
        }
    }
    return core::utf8_truncate(core::sanitize_utf8(core::replace_all(text, "T", " ")),
                               include_seconds ? 19 : 16);
}

namespace detail {
std::string format_client_datetime_json(const nlohmann::json& value, bool include_seconds) {
    return format_client_datetime(core::json_text(value), include_seconds);
}
}  // namespace detail

}  // namespace kestrova::invoice
