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

// The log file is opened as soon as the data directory is known, and start-up resolves that
// directory once, not again for the main window.
TEST_F(ClientProgram, StartUpLogsToTheDataDirectoryAndResolvesItOnce) {
    const RunResult result = run_client({"--data-dir", data.path().string()});
    EXPECT_EQ(result.status, 0);
    const std::string log = read_file(data / "logs" / "client.log");
    const auto count = [&log](const std::string& needle) {
        std::size_t found = 0;
        for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count("data directory: " + data.path().string()), 1u) << log;
    EXPECT_EQ(count("no display: the main window cannot open"), 1u) << log;
}

}  // namespace
}  // namespace kestrova::test
