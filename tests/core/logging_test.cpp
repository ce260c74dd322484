#include "core/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "core/data_dir_layout.h"
#include "support/temp_dir.h"

namespace kestrova::core {
namespace {
namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& needle) {
    return text.find(needle) != std::string::npos;
}

// Sends stderr to /dev/null while it lives: the rotation test writes megabytes of lines.
class QuietStderr {
  public:
    QuietStderr() : saved_(::dup(2)) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(null);
    }
    ~QuietStderr() {
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_;
};

// Each test starts from the stderr-only logger of a fresh program.
class LogFile : public ::testing::Test {
  protected:
    void SetUp() override { configure_logging(); }
    void TearDown() override { configure_logging(); }
    test::TempDir dir;
};

TEST_F(LogFile, LinesReachTheFileAtOnceInTheSupportFormat) {
    const fs::path file = client_log_path(dir / "张三的数据");
    ASSERT_TRUE(enable_file_log(file));
    spdlog::info("data directory: {}", "D:\\数据");
    // No flush and no shutdown: a crash right after a line must not lose it.
    const std::string text = test::read_file(file);
    EXPECT_TRUE(contains(text, "[info] ")) << text;
    EXPECT_TRUE(contains(text, "data directory: D:\\数据\n")) << text;
    EXPECT_EQ(text.substr(4, 1), "-");  // starts with the date, "2026-..."
}

TEST_F(LogFile, ASecondFileTakesOverFromTheFirst) {
    const fs::path first = dir / "first" / "client.log";
    const fs::path second = dir / "second" / "updater.log";
    ASSERT_TRUE(enable_file_log(first));
    spdlog::info("before the switch");
    ASSERT_TRUE(enable_file_log(second));
    spdlog::warn("after the switch");
    EXPECT_TRUE(contains(test::read_file(first), "before the switch"));
    EXPECT_FALSE(contains(test::read_file(first), "after the switch"));
    EXPECT_TRUE(contains(test::read_file(second), "after the switch"));
    EXPECT_FALSE(contains(test::read_file(second), "before the switch"));
}

TEST_F(LogFile, AFileThatCannotBeOpenedLeavesTheLogOnStderr) {
    test::write_file(dir / "logs", "a file where the folder belongs");
    EXPECT_FALSE(enable_file_log(client_log_path(dir.path())));
    spdlog::info("still logging");  // neither throws nor crashes
}

TEST_F(LogFile, AnExistingFileIsContinuedAndCountsTowardsItsSize) {
    const fs::path file = client_log_path(dir.path());
    fs::create_directories(file.parent_path());
    test::write_file(file, std::string(LOG_FILE_MAX_BYTES - 10, '.') + "\n");
    ASSERT_TRUE(enable_file_log(file));
    spdlog::info("the first line of this run");
    // The earlier run's lines moved aside whole; the new line starts the fresh file.
    EXPECT_EQ(fs::file_size(file.parent_path() / "client.1.log"), LOG_FILE_MAX_BYTES - 9);
    EXPECT_TRUE(contains(test::read_file(file), "the first line of this run"));
    EXPECT_LT(fs::file_size(file), 200u);
}

TEST_F(LogFile, RotatesAtFiveMegabytesAndKeepsFiveFiles) {
    const fs::path file = client_log_path(dir.path());
    ASSERT_TRUE(enable_file_log(file));
    const std::string line(1000, 'x');
    {
        const QuietStderr quiet;
        // 32 MB of lines: more than five full files.
        for (int i = 0; i < 32 * 1024; ++i) spdlog::info("{}", line);
        configure_logging();  // closes the file
    }
    for (const char* name :
         {"client.log", "client.1.log", "client.2.log", "client.3.log", "client.4.log"}) {
        const fs::path rotated = file.parent_path() / name;
        ASSERT_TRUE(fs::exists(rotated)) << name;
        EXPECT_LE(fs::file_size(rotated), LOG_FILE_MAX_BYTES) << name;
    }
    EXPECT_FALSE(fs::exists(file.parent_path() / "client.5.log"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) ++files;
    EXPECT_EQ(files, LOG_FILES_KEPT);
}

}  // namespace
}  // namespace kestrova::core
