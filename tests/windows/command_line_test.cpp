// Wide command lines on Windows: what the updater and the browser are started with arrives whole,
// blanks, quotes, backslashes and Chinese included, in a program below a Chinese folder.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "platform/detached_process.h"
#include "platform/process.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kestrova::platform {
namespace {

using namespace std::chrono_literals;

// Each entry strains the quoting differently. The folder path has a blank and so needs quotes, and
// its final backslash would then escape the closing quote if it were not doubled. No entry may
// contain a line feed, because the echo file separates arguments by it.
const std::vector<std::string> HARD_ARGUMENTS{
    "plain",
    "with blank",
    "",
    R"(C:\Program Files\Kestrova\)",
    R"(say "hi")",
    R"(back\\"slash)",
    R"(\\server\share\数据)",
    "--install-dir=D:\\发票 客户端",
    "\ttab",
};

// The echo program copied below a folder with a Chinese name and a blank.
std::filesystem::path echo_program_in(const std::filesystem::path& folder) {
    const auto target = folder / core::path_from_utf8("更新 程序") / "argument_echo.exe";
    std::filesystem::create_directories(target.parent_path());
    // copy_file refuses an existing target, so each test passes a fresh temporary folder.
    std::filesystem::copy_file(core::path_from_utf8(KESTROVA_ARGUMENT_ECHO), target);
    return target;
}

std::vector<std::string> echoed(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    const std::string text = test::read_file(file);
    // For "plain\nwith blank\n" the first end is 5 and the next start 6, then 16 and 17; 17 is the
    // size, so the loop stops without adding an empty last entry.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(WindowsCommandLine, ADetachedProgramReceivesEveryArgumentWhole) {
    test::TempDir dir;
    const auto program = echo_program_in(dir.path());
    const auto output = dir.path() / core::path_from_utf8("参数.txt");
    std::vector<std::string> argv{core::path_to_utf8(program), core::path_to_utf8(output)};
    argv.insert(argv.end(), HARD_ARGUMENTS.begin(), HARD_ARGUMENTS.end());

    const DetachedProcess started = start_detached_process(argv);
    // The echo file is complete only once the program has ended, so the test stops here if it has
    // not.
    ASSERT_TRUE(wait_for_process_exit(started.pid, 120s));
    EXPECT_EQ(echoed(output), HARD_ARGUMENTS);
}

TEST(WindowsCommandLine, AChildStartedThroughTheQuotingReceivesEveryArgumentWhole) {
    test::TempDir dir;
    const auto program = echo_program_in(dir.path());
    const auto output = dir.path() / "arguments.txt";
    std::vector<std::string> argv{core::path_to_utf8(program), core::path_to_utf8(output)};
    argv.insert(argv.end(), HARD_ARGUMENTS.begin(), HARD_ARGUMENTS.end());

    test::ChildProcess child(argv);
    // The echo program answers 0 only when it received an output path and every write succeeded.
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(echoed(output), HARD_ARGUMENTS);
}

}  // namespace
}  // namespace kestrova::platform
