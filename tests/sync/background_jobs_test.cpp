#include "sync/background_jobs.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace kestrova::sync {
namespace {

TEST(BackgroundJobsTest, JobsRunBesideEachOtherAndAreJoinedBeforeTheOwnerEnds) {
    std::atomic<int> done{0};
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    {
        BackgroundJobs jobs;
        // Each waits for the last: they can only all end if they run at the same time.
        constexpr int COUNT = 4;
        std::vector<std::promise<void>> started(COUNT);
        for (int i = 0; i < COUNT; ++i) {
            jobs.run([&, i] {
                started[static_cast<std::size_t>(i)].set_value();
                released.wait();
                ++done;
            });
        }
        for (auto& job : started) job.get_future().wait();
        EXPECT_EQ(jobs.running(), 4u);
        jobs.run([] { throw std::runtime_error("broken"); });
        release.set_value();
    }
    // The destructor returned only after every job had ended.
    EXPECT_EQ(done.load(), 4);
}

}  // namespace
}  // namespace kestrova::sync
