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

struct NamePair {
    const char* left;
    const char* right;
    bool same_on_windows;
};

void PrintTo(const NamePair& pair, std::ostream* out) { *out << pair.left << " | " << pair.right; }

class WindowsNameFolding : public ::testing::TestWithParam<NamePair> {};

TEST_P(WindowsNameFolding, NamesOneFileExactlyWhenNtfsWould) {
    const NamePair& pair = GetParam();
    EXPECT_EQ(same_file_name(pair.left, pair.right, PathStyle::windows), pair.same_on_windows);
    EXPECT_EQ(case_fold_key(pair.left) == case_fold_key(pair.right), pair.same_on_windows);
    EXPECT_EQ(same_file_name(pair.left, pair.right, PathStyle::posix),
              std::string_view(pair.left) == pair.right);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsNameFolding,
    ::testing::Values(NamePair{"App.DLL", "app.dll", true},
                      NamePair{"σ.dll", "ς.dll", true},  // both upper-case to Σ
                      NamePair{"Σ.dll", "ς.dll", true},
                      NamePair{"Ā.dll", "ā.dll", true},            // Latin Extended-A
                      NamePair{"Ａ.dll", "ａ.dll", true},          // fullwidth
                      NamePair{"Ÿ.dll", "ÿ.dll", true},            // ÿ leaves Latin-1
                      NamePair{"ǅ.dll", "ǆ.dll", true},            // title case folds too
                      NamePair{"Ⓐ.dll", "ⓐ.dll", true},            // circled letters
                      NamePair{"Ꙁ.dll", "ꙁ.dll", true},            // Cyrillic Extended-B
                      NamePair{"a.dll", "a.dll.", true},           // trailing dot
                      NamePair{"a.dll", "a.dll ", true},           // trailing blank
                      NamePair{"lib. /a.dll", "LIB/a.dll", true},  // in a folder's name
                      NamePair{"a.dll", "a.dll. .", true},
                      NamePair{"ß.dll", "ss.dll", false},  // no multi-letter mapping
                      NamePair{"Ａ.dll", "A.dll", false},  // width is no case
                      NamePair{"a.dll", ".a.dll", false},  // leading dots stay
                      NamePair{"a b.dll", "ab.dll", false}, NamePair{"..", ".", false},
                      NamePair{"安装.dll", "安装.dll", true},
                      NamePair{"𐐀.dll", "𐐨.dll", false}));  // beyond the BMP: NTFS keeps case

TEST(SameFileName, FoldsCaseOnlyUnderWindowsRules) {
    EXPECT_TRUE(same_file_name("KestrovaUpdater.EXE", "kestrovaupdater.exe", PathStyle::windows));
    EXPECT_FALSE(same_file_name("KestrovaUpdater.EXE", "kestrovaupdater.exe", PathStyle::posix));
    EXPECT_FALSE(same_file_name("a.dll", "b.dll", PathStyle::windows));
}

}  // namespace
}  // namespace kestrova::update
