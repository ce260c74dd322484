#include "core/clock.h"

#include <future>
#include <regex>
#include <stop_token>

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

TEST(Clock, StoppableSleepEndsAtTheStopRequest) {
    SystemClock clock;
    std::stop_source stop;
    auto sleeper = std::async(std::launch::async, [&] {
        return clock.sleep_for_unless_stopped(std::chrono::hours(1), stop.get_token());
    });
    stop.request_stop();
    ASSERT_EQ(sleeper.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(sleeper.get());
    // Already stopped: no sleep at all; not stopped: the whole time passes.
    EXPECT_FALSE(clock.sleep_for_unless_stopped(std::chrono::hours(1), stop.get_token()));
    EXPECT_TRUE(clock.sleep_for_unless_stopped(std::chrono::milliseconds(1), {}));
}

// A clock that only overrides the plain sleep (a test fake) still honours a stop requested before.
TEST(Clock, FakeClocksInheritTheStoppableSleep) {
    struct CountingClock final : Clock {
        TimePoint now() const override { return {}; }
        void sleep_for(std::chrono::milliseconds duration) override { slept += duration; }
        std::chrono::milliseconds slept{0};
    } clock;
    std::stop_source stop;
    EXPECT_TRUE(clock.sleep_for_unless_stopped(std::chrono::seconds(3), stop.get_token()));
    stop.request_stop();
    EXPECT_FALSE(clock.sleep_for_unless_stopped(std::chrono::seconds(3), stop.get_token()));
    EXPECT_EQ(clock.slept, std::chrono::seconds(3));
}

TEST(Uuid, IsVersionFourLowerCase) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string a = uuid4();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, uuid4());
}

}  // namespace
}  // namespace kestrova::core
