#include "platform/single_instance_lock.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kestrova::platform {
namespace {

// Records the calls and answers as a scripted Windows would.
class ScriptedMutexApi final : public WindowsMutexApi {
public:
    MutexHandle next_handle = 42;
    std::uint32_t next_error = 0;
    std::vector<std::string> calls;

    MutexHandle create_mutex(const std::string& name) override {
        calls.push_back("create " + name);
        return next_handle;
    }
    std::uint32_t get_last_error() override { return next_error; }
    bool release_mutex(MutexHandle handle) override {
        calls.push_back("release " + std::to_string(handle));
        return true;
    }
    bool close_handle(MutexHandle handle) override {
        calls.push_back("close " + std::to_string(handle));
        return true;
    }
};

TEST(SingleInstanceLock, FirstStartHoldsThenReleasesThenClosesTheSameHandle) {
    auto api = std::make_shared<ScriptedMutexApi>();
    SingleInstanceLock lock("Local\\Test", api);
    EXPECT_TRUE(lock.acquire());
    lock.release();
    lock.release();
    EXPECT_EQ(api->calls, (std::vector<std::string>{"create Local\\Test", "release 42", "close 42"}));
}

TEST(SingleInstanceLock, AlreadyExistsClosesWithoutReleasing) {
    auto api = std::make_shared<ScriptedMutexApi>();
    api->next_error = ERROR_ALREADY_EXISTS_CODE;
    SingleInstanceLock lock("Local\\Test", api);
    EXPECT_FALSE(lock.acquire());
    EXPECT_FALSE(lock.held());
    lock.release();
    EXPECT_EQ(api->calls, (std::vector<std::string>{"create Local\\Test", "close 42"}));
}

TEST(SingleInstanceLock, NoHandleIsAnErrorWithTheCode) {
    auto api = std::make_shared<ScriptedMutexApi>();
    api->next_handle = 0;
    api->next_error = 5;
    SingleInstanceLock lock("Local\\Test", api);
    try {
        lock.acquire();
        FAIL() << "expected SingleInstanceError";
    } catch (const SingleInstanceError& error) {
        EXPECT_STREQ(error.what(), "无法创建客户端单实例锁，错误码：5");
    }
    EXPECT_FALSE(lock.held());
}

TEST(SingleInstanceLock, ScopedUseRefusesWhenHeldElsewhere) {
    auto api = std::make_shared<ScriptedMutexApi>();
    api->next_error = ERROR_ALREADY_EXISTS_CODE;
    SingleInstanceLock lock("Local\\Test", api);
    try {
        ScopedSingleInstance scoped(lock);
        FAIL() << "expected SingleInstanceError";
    } catch (const SingleInstanceError& error) {
        EXPECT_STREQ(error.what(), "客户端已在运行");
    }
}

// The real lock of this operating system: a second holder in the same session is refused until
// the first releases.
TEST(SingleInstanceLock, SystemLockRefusesASecondHolderUntilReleased) {
    test::TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    SingleInstanceLock first("Local\\KestrovaLockTest");
    SingleInstanceLock second("Local\\KestrovaLockTest");
    SingleInstanceLock other_name("Local\\KestrovaOtherLockTest");
    ASSERT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(other_name.acquire());
    first.release();
    EXPECT_TRUE(second.acquire());
}

}  // namespace
}  // namespace kestrova::platform
