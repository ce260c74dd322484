// The platform queries the browser manager relies on.
#include <gtest/gtest.h>

#include <thread>

#ifndef _WIN32
#include <sys/wait.h>

#include <cerrno>
#endif

#include "platform/detached_process.h"
#include "platform/file_version.h"
#include "support/temp_dir.h"

namespace kestrova::platform {
namespace {

TEST(WindowsCommandLine, QuotesSoThatArgumentsSplitBackUnchanged) {
    struct Case {
        std::vector<std::string> argv;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
          "--remote-debugging-port=9222"},
         "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" "
         "--remote-debugging-port=9222"},
        {{"a.exe", "--user-data-dir=C:\\Users\\张三\\AppData\\chrome_tax_profile"},
         "a.exe --user-data-dir=C:\\Users\\张三\\AppData\\chrome_tax_profile"},
        {{"a.exe", ""}, "a.exe \"\""},
        {{"a.exe", "say \"hi\""}, "a.exe \"say \\\"hi\\\"\""},
        {{"a.exe", "C:\\dir with space\\"}, "a.exe \"C:\\dir with space\\\\\""},
        {{"a.exe", "https://x/?a=1&b=2"}, "a.exe https://x/?a=1&b=2"},
    };
    for (const auto& c : cases) EXPECT_EQ(windows_command_line(c.argv), c.expected);
}

TEST(FileVersion, FourPartsWithMajorZeroMeaningUnknown) {
    const auto version = file_version_from_parts(109, 0, 5414, 120);
    EXPECT_EQ(version.text, "109.0.5414.120");
    EXPECT_EQ(version.major, 109);
    EXPECT_EQ(file_version_from_parts(0, 1, 2, 3).text, "");
    EXPECT_FALSE(file_version_from_parts(0, 1, 2, 3).major.has_value());
#ifndef _WIN32
    // No version resources here; the program is not started to ask.
    EXPECT_FALSE(read_file_version("/bin/sh").major.has_value());
#endif
}

#ifndef _WIN32
TEST(DetachedProcess, StartsWithItsArgumentsInASessionOfItsOwn) {
    test::TempDir dir;
    const auto out = dir / "out.txt";
    const auto process =
        start_detached_process({"/bin/sh", "-c",
                                "printf '%s|%s|%s' \"$1\" \"$(cut -d' ' -f6 /proc/$$/stat)\" $$ > "
                                "\"$0.tmp\"; mv \"$0.tmp\" \"$0\"",
                                out.string(), "带 空格的参数"});
    EXPECT_GT(process.pid, 0);
    for (int attempt = 0; attempt < 500 && !std::filesystem::exists(out); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto text = test::read_file(out);
    const auto pid = std::to_string(process.pid);
    EXPECT_EQ(text, "带 空格的参数|" + pid + "|" + pid);
    // Not our child: nothing here has to reap it, and no thread waits for it.
    int status = 0;
    EXPECT_EQ(::waitpid(static_cast<pid_t>(process.pid), &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_THROW(start_detached_process({"/no/such/program"}), ProcessStartError);
}
#endif

}  // namespace
}  // namespace kestrova::platform
