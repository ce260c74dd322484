#include "invoice/datetime_display.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrova::invoice {
namespace {

struct TimeCase {
    std::string text;
    std::string with_seconds;
    std::string without_seconds;
};

const std::vector<TimeCase>& time_cases() {
    static const std::vector<TimeCase> cases = {
        {"2026-07-28T09:32:04+00:00", "2026-07-28 17:32:04", "2026-07-28 17:32"},
        {"2026-07-28T09:32:04Z", "2026-07-28 17:32:04", "2026-07-28 17:32"},
        {" 2026-07-28T09:32:04.123456Z ", "2026-07-28 17:32:04", "2026-07-28 17:32"},
        {"2026-07-28T17:32:04", "2026-07-28 17:32:04", "2026-07-28 17:32"},
        {"2026-07-28 17:32:04.5", "2026-07-28 17:32:04", "2026-07-28 17:32"},
        {"2026-07-28T23:30:00+00:00", "2026-07-29 07:30:00", "2026-07-29 07:30"},
        {"2026-12-31T20:00:00-05:00", "2027-01-01 09:00:00", "2027-01-01 09:00"},
        {"2026-07-28T17:32:04+08:00", "2026-07-28 17:32:04", "2026-07-28 17:32"},
        {"2026-07-28T09:32:04.999999+0000", "2026-07-28 17:32:04", "2026-07-28 17:32"},
        {"2026-07-28T09:32+00", "2026-07-28 17:32:00", "2026-07-28 17:32"},
        {"2026-07-28T09", "2026-07-28 09:00:00", "2026-07-28 09:00"},
        {"20260728T093204Z", "2026-07-28 17:32:04", "2026-07-28 17:32"},
        {"2026-07-28", "2026-07-28 00:00:00", "2026-07-28 00:00"},
        {"2024-02-29T16:00:00Z", "2024-03-01 00:00:00", "2024-03-01 00:00"},
        // Not ISO: blanks for "T", cut to length.
        {"2026/07/28T09:32:04.123", "2026/07/28 09:32:04", "2026/07/28 09:32"},
        {"bad", "bad", "bad"},
        {"2026-02-30T10:00:00", "2026-02-30 10:00:00", "2026-02-30 10:00"},
        {"2026-07-28T24:00:00", "2026-07-28 24:00:00", "2026-07-28 24:00"},
        {"2026-07-28T09:32:60Z", "2026-07-28 09:32:60", "2026-07-28 09:32"},
        {"2026-07-28T09:32:04+24:00", "2026-07-28 09:32:04", "2026-07-28 09:32"},
        {"2026-07-28T09:32:04.", "2026-07-28 09:32:04", "2026-07-28 09:32"},
        {"2026-7-28", "2026-7-28", "2026-7-28"},
        {"提交时间T2026年7月28日09点32分", "提交时间 2026年7月28日09点3",
         "提交时间 2026年7月28日0"},
        // Converted into a year outside 1 to 9999.
        {"0001-01-01T00:00:00+14:00", "0001-01-01 00:00:00", "0001-01-01 00:00"},
        {"9999-12-31T23:00:00Z", "9999-12-31 23:00:00", "9999-12-31 23:00"},
        {"", "", ""},
        {"   ", "", ""},
    };
    return cases;
}

TEST(FormatClientDatetime, ShowsChinaTime) {
    for (const TimeCase& c : time_cases()) {
        EXPECT_EQ(format_client_datetime(c.text), c.with_seconds) << c.text;
        EXPECT_EQ(format_client_datetime(c.text, false), c.without_seconds) << c.text;
    }
}

TEST(FormatClientDatetime, FixedOffsetStandsInForTheDatabase) {
    // China has kept +08:00 all year since 1991, so the fallback shows the same times.
    for (const TimeCase& c : time_cases()) {
        EXPECT_EQ(format_client_datetime(c.text, true, ChinaTimeZone::fixed_offset), c.with_seconds)
            << c.text;
    }
}

TEST(FormatClientDatetime, DatabaseKnowsChinasSummerTime) {
    // In 1988 China kept summer time (+09:00); only the time-zone database knows that.
    EXPECT_EQ(format_client_datetime("1988-07-01T00:00:00Z"), "1988-07-01 09:00:00");
    EXPECT_EQ(format_client_datetime("1988-07-01T00:00:00Z", true, ChinaTimeZone::fixed_offset),
              "1988-07-01 08:00:00");
}

TEST(FormatClientDatetime, AnyJsonValue) {
    EXPECT_EQ(format_client_datetime(nlohmann::json("2026-07-28T09:32:04Z"), false),
              "2026-07-28 17:32");
    EXPECT_EQ(format_client_datetime(nlohmann::json()), "");
    EXPECT_EQ(format_client_datetime(nlohmann::json(20260728)), "2026-07-28 00:00:00");
}

}  // namespace
}  // namespace kestrova::invoice
