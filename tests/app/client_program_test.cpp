#include <gtest/gtest.h>

#include "platform/single_instance_lock.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kestrova::test {
namespace {

// The real client program as a child process, without a display.
class ClientProgram : public ::testing::Test {
  protected:
    TempDir runtime;
    TempDir data;

    RunResult run_client(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {KESTROVA_CLIENT_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, {{"XDG_RUNTIME_DIR", runtime.path().string()},
                                  {"DISPLAY", ""},
                                  {"WAYLAND_DISPLAY", ""},
                                  {"QT_QPA_PLATFORM", ""},
                                  {"CLIENT_API_BASE_URL", "http://127.0.0.1:9"}});
    }
};

TEST_F(ClientProgram, UnknownArgumentIsAUsageErrorWithStatusTwo) {
    const RunResult result = run_client({"--data-dir", data.path().string(), "--bogus"});
    EXPECT_EQ(result.status, 2);
    EXPECT_FALSE(std::filesystem::exists(data / "client.db"));
}

TEST_F(ClientProgram, SecondClientInTheSameSessionEndsWithStatusOne) {
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    platform::SingleInstanceLock running;
    ASSERT_TRUE(running.acquire());
    const RunResult result = run_client({"--data-dir", data.path().string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(std::filesystem::exists(data / "client.db"));
}

TEST_F(ClientProgram, WithoutADisplayStartUpStillOpensTheStore) {
    const RunResult result = run_client({"--data-dir", data.path().string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(std::filesystem::exists(data / "client.db"));
    EXPECT_TRUE(std::filesystem::exists(data / ".secret_key"));
}

}  // namespace
}  // namespace kestrova::test
