#include "core/clock.h"

#include <regex>

#include <gtest/gtest.h>

#include "core/uuid.h"

namespace kestrova::core {
namespace {

TEST(Clock, IsoTextHasMicrosecondsOnlyWhenNotZero) {
    using namespace std::chrono;
    const TimePoint whole = sys_days{year{2026} / 7 / 15} + hours{3} + minutes{4} + seconds{5};
    EXPECT_EQ(format_iso_utc(whole), "2026-07-15T03:04:05+00:00");
    EXPECT_EQ(format_iso_utc(whole + microseconds{123456}), "2026-07-15T03:04:05.123456+00:00");
    EXPECT_EQ(format_iso_utc(whole + microseconds{7}), "2026-07-15T03:04:05.000007+00:00");
}

TEST(Uuid, IsVersionFourLowerCase) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string a = uuid4();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, uuid4());
}

}  // namespace
}  // namespace kestrova::core
