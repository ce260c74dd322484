#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sync/step_gate.h"

namespace kestrova::sync {
namespace {

TEST(StepGateTest, OneRunAtATimeAndAWaiterGivesUpOnStop) {
    StepGate gate;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> runs;
    for (int i = 0; i < 8; ++i) {
        runs.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                const GatedRun run(gate, {});
                ASSERT_TRUE(run.entered());
                const int now = ++inside;
                most = std::max(most.load(), now);
                --inside;
            }
        });
    }
    for (auto& run : runs) run.join();
    EXPECT_EQ(most, 1);

    ASSERT_TRUE(gate.enter({}));
    std::stop_source stop;
    bool entered = true;
    std::thread waiter([&] { entered = GatedRun(gate, stop.get_token()).entered(); });
    stop.request_stop();
    waiter.join();
    EXPECT_FALSE(entered);
    gate.leave();
    EXPECT_TRUE(GatedRun(gate, {}).entered());
}

}  // namespace
}  // namespace kestrova::sync
