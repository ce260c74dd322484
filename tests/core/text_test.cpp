#include "core/text.h"

#include <gtest/gtest.h>

namespace kestrova::core {
namespace {

TEST(Text, TrimRemovesAsciiAndUnicodeSpaces) {
    EXPECT_EQ(trim("  a b \t\n"), "a b");
    EXPECT_EQ(trim("\xE3\x80\x80全角\xE3\x80\x80"), "全角");
    EXPECT_EQ(trim("\xC2\xA0x"), "x");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
    // The view form keeps to the text itself.
    const std::string padded = " 全角\xE3\x80\x80";
    const std::string_view kept = trim_view(padded);
    EXPECT_EQ(kept, "全角");
    EXPECT_EQ(kept.data(), padded.data() + 1);
}

TEST(Text, SanitizeReplacesInvalidBytesOnly) {
    EXPECT_EQ(sanitize_utf8("ok 中文"), "ok 中文");
    EXPECT_EQ(sanitize_utf8("a\xFF"
                            "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(sanitize_utf8("\xE4\xB8"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut sequence
    EXPECT_EQ(sanitize_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

TEST(Text, TruncateCountsCodePoints) {
    EXPECT_EQ(utf8_truncate("开票失败原因", 2), "开票");
    EXPECT_EQ(utf8_truncate("abc", 5), "abc");
    EXPECT_EQ(utf8_length("开票ab"), 4u);
}

TEST(Text, SplitKeepsEmptyPieces) {
    EXPECT_EQ(split("a..b", '.'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split("", '.'), (std::vector<std::string>{""}));
    EXPECT_EQ(replace_all("a-b-c", "-", "."), "a.b.c");
}

}  // namespace
}  // namespace kestrova::core
