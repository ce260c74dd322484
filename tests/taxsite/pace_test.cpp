#include "taxsite/pace.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cdp/stepping_clock.h"

namespace kestrova::taxsite {
namespace {

using std::chrono::milliseconds;

using RecordingClock = test::SteppingClock;

struct Paced {
    explicit Paced(double factor, std::stop_token stop = {}, double draw = 0.5)
        : clock(std::make_shared<RecordingClock>()),
          pace(PaceSettings{.factor = factor,
                            .clock = clock,
                            .uniform = [draw](double low,
                                              double high) { return low + (high - low) * draw; }},
               std::move(stop)) {}
    std::shared_ptr<RecordingClock> clock;
    Pace pace;
};

TEST(Pace, HumanPaceByDefaultAndScaledByTheFactor) {
    Paced human(1.0);
    human.pace.human_delay(1.5, 2.5);
    human.pace.sleep(3.0);
    EXPECT_EQ(human.clock->total(), milliseconds(2000 + 3000));
    // Exactly one second when both bounds are one second.
    Paced fixed(1.0, {}, 0.9);
    fixed.pace.human_delay(1.0, 1.0);
    EXPECT_EQ(fixed.clock->total(), milliseconds(1000));

    Paced tenth(0.1);
    tenth.pace.human_delay(1.5, 2.5);
    tenth.pace.poll(1.0);
    EXPECT_EQ(tenth.clock->total(), milliseconds(200 + 100));

    Paced none(0.0);
    none.pace.human_delay();
    none.pace.sleep(2.0);
    EXPECT_TRUE(none.clock->slept.empty());
    // A poll never floods the browser, whatever the pace.
    none.pace.poll(0.2);
    EXPECT_EQ(none.clock->total(), Pace::POLL_FLOOR);
    EXPECT_EQ(Pace(PaceSettings{}, {}).factor(), 1.0);
}

TEST(Pace, TheEnvironmentOnlyLowersThePace) {
    const struct {
        std::optional<std::string> value;
        double factor;
    } cases[] = {{std::nullopt, 1.0}, {"", 1.0},    {"0.1", 0.1},   {"0", 0.0},
                 {"1", 1.0},          {"2", 1.0},   {"-0.5", 1.0},  {"0.2x", 1.0},
                 {"fast", 1.0},       {"nan", 1.0}, {"1e-3", 0.001}};
    for (const auto& c : cases) {
        const core::EnvironmentReader environment = [&](const std::string& name) {
            return name == PACE_FACTOR_VARIABLE ? c.value : std::nullopt;
        };
        EXPECT_EQ(pace_factor_from(environment), c.factor) << c.value.value_or("(unset)");
    }
}

TEST(Pace, DrawsEachPauseFromItsBounds) {
    std::vector<std::pair<double, double>> asked;
    auto clock = std::make_shared<RecordingClock>();
    Pace pace(PaceSettings{.factor = 1.0,
                           .clock = clock,
                           .uniform =
                               [&](double low, double high) {
                                   asked.emplace_back(low, high);
                                   return high;
                               }},
              {});
    pace.human_delay(0.5, 1.0);
    pace.human_delay(3.0, 2.0);
    EXPECT_EQ(asked, (std::vector<std::pair<double, double>>{{0.5, 1.0}, {2.0, 3.0}}));
    EXPECT_EQ(clock->total(), milliseconds(4000));
}

TEST(Pace, AStopEndsAPauseUntilStopsAreHeld) {
    std::stop_source stop;
    Paced paced(1.0, stop.get_token());
    paced.clock->on_sleep = [&] { stop.request_stop(); };
    EXPECT_THROW(paced.pace.sleep(3.0), StopRequested);
    // The pause ended when the stop came.
    EXPECT_LT(paced.clock->total(), milliseconds(3000));
    EXPECT_THROW(paced.pace.check_stop(), StopRequested);

    // After the submission a pause runs to its end and the stop is only noted.
    paced.pace.hold_stops();
    paced.pace.sleep(3.0);
    EXPECT_EQ(paced.clock->total(), milliseconds(3000));
    EXPECT_NO_THROW(paced.pace.check_stop());
    EXPECT_TRUE(paced.pace.stop_requested());
}

}  // namespace
}  // namespace kestrova::taxsite
