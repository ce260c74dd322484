#include "platform/single_instance_lock.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "support/scripted_mutex_api.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace kestrova::platform {
namespace {

using test::ScriptedMutexApi;

TEST(SingleInstanceLock, FirstStartHoldsThenReleasesThenClosesTheSameHandle) {
    auto api = std::make_shared<ScriptedMutexApi>();
    SingleInstanceLock lock("Local\\Test", api);
    EXPECT_TRUE(lock.acquire());
    lock.release();
    lock.release();
    EXPECT_EQ(api->calls,
              (std::vector<std::string>{"create Local\\Test", "release 42", "close 42"}));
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
    test::ScopedEnvironment runtime_variable("XDG_RUNTIME_DIR", core::path_to_utf8(runtime.path()));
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
