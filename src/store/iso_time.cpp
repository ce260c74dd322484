/*
 * Parses ISO-8601 text into UTC time points and reads the current clock at the same microsecond
 * precision. parse_iso_time walks the text once, left to right, through a Reader whose position
 * moves on with each matched piece; the first piece that does not fit ends the parse with nullopt.
 * The date is checked against the calendar first, then the clock time is added, and last the
 * offset is taken out.
 */
#include "store/iso_time.h"

#include <cctype>

#include "core/text.h"

namespace kestrova::store {
namespace {

// A failed take() leaves the position alone, which lets the parser try alternatives, but number()
// and fraction() may have consumed digits before they fail.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool done() const { return pos_ == text_.size(); }
    // '\0' stands for the end, so take() needs no bounds check as long as it is not asked for
    // '\0'.
    char peek() const { return done() ? '\0' : text_[pos_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    // Exactly `digits` decimal digits.
    std::optional<int> number(int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i) {
            if (done() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
                return std::nullopt;
            value = value * 10 + (text_[pos_++] - '0');
        }
        return value;
    }
    // A fraction of a second of 1 to 9 digits, as microseconds.
    std::optional<long> fraction() {
        long micros = 0;
        int digits = 0;
        while (!done() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            // Digits past the sixth are counted but dropped, not rounded.
            if (digits < 6) micros = micros * 10 + (text_[pos_] - '0');
            ++digits;
            ++pos_;
        }
        if (digits == 0 || digits > 9) return std::nullopt;
        // Pads short fractions: ".5" reads 5, then five steps make it 500000.
        for (int i = digits; i < 6; ++i) micros *= 10;
        return micros;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

IsoTime iso_now() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

std::optional<IsoTime> parse_iso_time(std::string_view input) {
    using namespace std::chrono;
    // Kept in a named string because the reader holds only a view of it.
    const std::string trimmed = core::trim(input);
    Reader reader(trimmed);
    const auto year = reader.number(4);
    if (!year || !reader.take('-')) return std::nullopt;
    const auto month = reader.number(2);
    if (!month || !reader.take('-')) return std::nullopt;
    const auto day = reader.number(2);
    if (!day) return std::nullopt;
    const year_month_day date{std::chrono::year{*year},
                              std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // Rejects dates such as 2023-02-29, which sys_days would otherwise roll over into March.
    if (!date.ok()) return std::nullopt;
    IsoTime time = sys_days{date};
    if (reader.done()) return time;
    if (!reader.take('T') && !reader.take(' ')) return std::nullopt;
    const auto hour = reader.number(2);
    if (!hour || !reader.take(':')) return std::nullopt;
    const auto minute = reader.number(2);
    if (!minute || *hour > 23 || *minute > 59) return std::nullopt;
    time += hours{*hour} + minutes{*minute};
    if (reader.take(':')) {
        const auto second = reader.number(2);
        if (!second || *second > 59) return std::nullopt;
        time += seconds{*second};
        if (reader.take('.')) {
            const auto micros = reader.fraction();
            if (!micros) return std::nullopt;
            time += microseconds{*micros};
        }
    }
    // A 'Z' must be the last character; text that ends without one is taken as UTC.
    if (reader.done() || reader.take('Z'))
        return reader.done() ? std::optional(time) : std::nullopt;
    const char sign = reader.peek();
    if (!reader.take('+') && !reader.take('-')) return std::nullopt;
    const auto offset_hours = reader.number(2);
    if (!offset_hours) return std::nullopt;
    // The colon is optional, so the result is ignored.
    reader.take(':');
    const auto offset_minutes = reader.number(2);
    if (!offset_minutes || !reader.done() || *offset_hours > 23 || *offset_minutes > 59)
        return std::nullopt;
    // Local time is ahead of UTC for '+', hence the subtraction: 07:30+08:00 becomes 23:30 the day
    // before.
    const minutes offset = hours{*offset_hours} + minutes{*offset_minutes};
    return sign == '+' ? time - offset : time + offset;
}

}  // namespace kestrova::store
