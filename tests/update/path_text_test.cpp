#include "update/path_text.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kestrova::update {
namespace {

struct BelowCase {
    PathStyle style;
    const char* root;
    const char* target;
    std::optional<std::string> below;
};

void PrintTo(const BelowCase& c, std::ostream* out) { *out << c.root << " | " << c.target; }

class PathBelow : public ::testing::TestWithParam<BelowCase> {};

TEST_P(PathBelow, AnswersThePartBelowTheRootOrNothing) {
    const BelowCase& c = GetParam();
    EXPECT_EQ(path_below(c.root, c.target, c.style), c.below) << c.root << " | " << c.target;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PathBelow,
    ::testing::Values(
        BelowCase{PathStyle::windows, "C:\\Program Files\\Kestrova",
                  "c:/program files/KESTROVA/bin/App.exe", "bin/App.exe"},
        BelowCase{PathStyle::windows, "C:\\Kestrova", "C:\\Kestrova", ""},
        BelowCase{PathStyle::windows, "C:\\Kestrova", "D:\\Kestrova\\a.dll", std::nullopt},
        BelowCase{PathStyle::windows, "C:\\Kestrova", "C:\\KestrovaData\\a.dll", std::nullopt},
        BelowCase{PathStyle::windows, "C:\\Kestrova", "C:\\Kestrova\\..\\Windows\\a.dll",
                  std::nullopt},
        BelowCase{PathStyle::windows, "C:\\Kestrova", "C:\\Kestrova\\sub\\..\\a.dll", "a.dll"},
        BelowCase{PathStyle::windows, "C:\\Kestrova", "\\\\?\\C:\\Kestrova\\a.dll", "a.dll"},
        BelowCase{PathStyle::windows, "\\\\Server\\Share\\K", "\\\\?\\UNC\\server\\share\\k\\a.dll",
                  "a.dll"},
        BelowCase{PathStyle::windows, "\\\\server\\share\\K", "\\\\server\\other\\K\\a.dll",
                  std::nullopt},
        BelowCase{PathStyle::windows, "C:\\Ärger", "c:\\ärger\\Ωmega\\x", "Ωmega/x"},
        BelowCase{PathStyle::windows, "C:\\Пути", "c:\\пути\\файл", "файл"},
        BelowCase{PathStyle::windows, "C:\\安装", "C:\\安装\\更新.dll", "更新.dll"},
        BelowCase{PathStyle::windows, "kestrova", "kestrova\\a.dll", std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Posix, PathBelow,
    ::testing::Values(
        BelowCase{PathStyle::posix, "/opt/kestrova", "/opt/kestrova/bin/app", "bin/app"},
        BelowCase{PathStyle::posix, "/opt/kestrova", "/opt/Kestrova/bin/app", std::nullopt},
        BelowCase{PathStyle::posix, "/opt/kestrova", "/opt/kestrova-old/app", std::nullopt},
        BelowCase{PathStyle::posix, "/opt/kestrova", "/opt/kestrova/../etc/passwd", std::nullopt},
        BelowCase{PathStyle::posix, "/opt/kestrova/", "/opt//kestrova/./a", "a"},
        BelowCase{PathStyle::posix, "/opt/kestrova", "C:\\opt\\kestrova\\a", std::nullopt}));

TEST(SameFileName, FoldsCaseOnlyUnderWindowsRules) {
    EXPECT_TRUE(same_file_name("KestrovaUpdater.EXE", "kestrovaupdater.exe", PathStyle::windows));
    EXPECT_FALSE(same_file_name("KestrovaUpdater.EXE", "kestrovaupdater.exe", PathStyle::posix));
    EXPECT_FALSE(same_file_name("a.dll", "b.dll", PathStyle::windows));
}

}  // namespace
}  // namespace kestrova::update
