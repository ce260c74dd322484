#include "cdp/wait_clock.h"

#include <gtest/gtest.h>

#include "cdp/stepping_clock.h"

namespace kestrova::cdp {
namespace {

using std::chrono::milliseconds;

TEST(PollUntil, LooksUntilTheConditionHoldsOrTheTimeOutHasPassed) {
    const struct {
        const char* name;
        int holds_at_look;  // 0: never
        milliseconds timeout;
        bool met;
        int looks;
        milliseconds waited;
    } cases[] = {
        {"at once", 1, milliseconds(1000), true, 1, milliseconds(0)},
        {"on the third look", 3, milliseconds(1000), true, 3, milliseconds(600)},
        {"never: the last pause is cut at the deadline", 0, milliseconds(1000), false, 5,
         milliseconds(1000)},
        {"no time-out still looks once", 0, milliseconds(0), false, 1, milliseconds(0)},
        {"holds on the look at the deadline", 5, milliseconds(1000), true, 5, milliseconds(1000)},
    };
    for (const auto& c : cases) {
        test::SteppingClock clock;
        int looks = 0;
        const bool met = poll_until(clock, {}, c.timeout, milliseconds(300),
                                    [&] { return ++looks == c.holds_at_look; });
        EXPECT_EQ(met, c.met) << c.name;
        EXPECT_EQ(looks, c.looks) << c.name;
        EXPECT_EQ(clock.total(), c.waited) << c.name;
    }
}

TEST(PollUntil, AStopEndsTheWaitAtOnce) {
    test::SteppingClock clock;
    std::stop_source stop;
    int looks = 0;
    clock.on_sleep = [&] { stop.request_stop(); };
    EXPECT_THROW(poll_until(clock, stop.get_token(), milliseconds(30000), milliseconds(300),
                            [&] { return ++looks > 100; }),
                 WaitStopped);
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(clock.total(), milliseconds(0));
    // Asked before the wait: not even one look.
    EXPECT_THROW(poll_until(clock, stop.get_token(), milliseconds(30000), milliseconds(300),
                            [&] { return ++looks > 100; }),
                 WaitStopped);
    EXPECT_EQ(looks, 1);
}

TEST(SteadyWaitClock, ASleepEndsWhenTheStopComes) {
    SteadyWaitClock clock;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(clock.sleep_for(milliseconds(60000), stop.get_token()));
    EXPECT_TRUE(clock.sleep_for(milliseconds(1), {}));
}

}  // namespace
}  // namespace kestrova::cdp
