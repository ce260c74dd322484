#include "sync/work_queue.h"

#include <future>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kestrova::sync {
namespace {

TEST(WorkQueueTest, JobsRunInOrderAFailureEndsOnlyItsJobAndClearingDropsWhatWaits) {
    std::vector<int> ran;
    std::promise<void> release;
    std::latch started(1);
    {
        WorkQueue queue("test");
        queue.post([&] {
            started.count_down();
            release.get_future().wait();
            ran.push_back(1);
        });
        queue.post([] { throw std::runtime_error("broken"); });
        queue.post([&] { ran.push_back(3); });
        started.wait();
        EXPECT_EQ(queue.pending(), 3u);
        release.set_value();
        std::promise<void> done;
        queue.post([&] { done.set_value(); });
        done.get_future().wait();
        EXPECT_EQ(ran, (std::vector<int>{1, 3}));

        // A job that runs is waited for; the ones behind it are dropped.
        std::promise<void> hold;
        std::latch holding(1);
        queue.post([&] {
            holding.count_down();
            hold.get_future().wait();
            ran.push_back(4);
        });
        queue.post([&] { ran.push_back(5); });
        holding.wait();
        std::thread clearer([&] { queue.clear_and_wait(); });
        // Once cleared, only the running job is left; it ends when let go.
        while (queue.pending() != 1) std::this_thread::yield();
        hold.set_value();
        clearer.join();
        EXPECT_EQ(queue.pending(), 0u);
        EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    }
}

}  // namespace
}  // namespace kestrova::sync
