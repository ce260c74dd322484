#include "update/process_wait.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/child_process.h"

namespace kestrova::update {
namespace {

using namespace std::chrono_literals;

TEST(WaitForProcessExit, NoProcessIdMeansNothingToWaitFor) {
    EXPECT_TRUE(wait_for_process_exit(0, 1h));
    EXPECT_TRUE(wait_for_process_exit(-5, 1h));
    EXPECT_FALSE(platform::is_process_running(0));
}

TEST(WaitForProcessExit, ReturnsWhenARealChildEnds) {
    test::ChildProcess child({"sleep", "1"});
    EXPECT_TRUE(platform::is_process_running(child.pid()));
    // Generous time-out: the answer does not depend on how fast the machine is.
    EXPECT_TRUE(wait_for_process_exit(child.pid(), 60s));
    EXPECT_FALSE(platform::is_process_running(child.pid()));
    EXPECT_EQ(child.wait(), 0);
}

TEST(WaitForProcessExit, GivesUpOnAChildThatKeepsRunning) {
    test::ChildProcess child({"sleep", "600"});
    EXPECT_FALSE(wait_for_process_exit(child.pid(), 300ms));
    EXPECT_TRUE(platform::is_process_running(child.pid()));
}

TEST(WaitForProcessExit, AnEndedChildNotYetReapedCountsAsEnded) {
    test::ChildProcess child({"true"});
    siginfo_t info{};
    // Wait for the end without reaping: the child stays a zombie.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(platform::is_process_running(child.pid()));
    EXPECT_TRUE(wait_for_process_exit(child.pid(), 60s));
}

TEST(WaitForProcessExit, AnUnknownProcessIdHasEnded) {
    // The highest possible Linux process id is far above any in use on a test machine.
    EXPECT_FALSE(platform::is_process_running(4194304 + 1));
    EXPECT_TRUE(wait_for_process_exit(4194304 + 1, 60s));
}

TEST(WaitForProcessExit, AnIdBeyondTheSystemsRangeNamesNoProcess) {
    // Cut down to the system's id type these would name this process group or every process.
    for (const std::int64_t pid :
         {std::int64_t{1} << 32, (std::int64_t{1} << 32) - 1, std::int64_t{1} << 40}) {
        EXPECT_FALSE(platform::is_process_running(pid)) << pid;
        EXPECT_TRUE(wait_for_process_exit(pid, 60s)) << pid;
    }
}

}  // namespace
}  // namespace kestrova::update
