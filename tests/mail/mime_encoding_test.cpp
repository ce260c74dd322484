#include "mail/mime_encoding.h"

#include <gtest/gtest.h>

namespace kestrova::mail {
namespace {

using namespace std::chrono;

TEST(Base64, MatchesTheStandardVectors) {
    using namespace std::string_view_literals;
    const std::pair<std::string_view, std::string_view> vectors[] = {{"", ""},
                                                                     {"f", "Zg=="},
                                                                     {"fo", "Zm8="},
                                                                     {"foo", "Zm9v"},
                                                                     {"foob", "Zm9vYg=="},
                                                                     {"fooba", "Zm9vYmE="},
                                                                     {"foobar", "Zm9vYmFy"},
                                                                     {"\xff\xfe\x00"sv, "//4A"}};
    for (const auto& [input, encoded] : vectors) {
        EXPECT_EQ(base64_encode(input), encoded) << input;
    }
}

TEST(Base64, BodyLinesHold76CharactersAndEndWithCrlf) {
    for (const std::size_t size : {0u, 1u, 56u, 57u, 58u, 114u, 1000u}) {
        const std::string bytes(size, 'x');
        const std::string body = base64_body(bytes);
        std::string joined;
        std::size_t start = 0;
        while (start < body.size()) {
            const auto end = body.find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            const auto line = body.substr(start, end - start);
            EXPECT_LE(line.size(), MAX_LINE_LENGTH);
            if (end + 2 < body.size()) {
                EXPECT_EQ(line.size(), MAX_LINE_LENGTH);
            }
            joined += line;
            start = end + 2;
        }
        EXPECT_EQ(joined, base64_encode(bytes)) << size;
    }
}

TEST(EncodedHeader, ShortPrintableAsciiStaysReadable) {
    EXPECT_EQ(encoded_header("Subject", "Invoice 42"), "Subject: Invoice 42\r\n");
    EXPECT_EQ(encoded_header("Subject", "发票"), "Subject: =?utf-8?b?5Y+R56Wo?=\r\n");
    // A line break can never reach the header as it is.
    EXPECT_EQ(encoded_header("Subject", "a\r\nBcc: x@y"),
              "Subject: =?utf-8?b?YQ0KQmNjOiB4QHk=?=\r\n");
}

TEST(ControlCharacters, AreFoundAnywhere) {
    EXPECT_FALSE(contains_control_character("buyer@example.net"));
    EXPECT_FALSE(contains_control_character("买家@例子.中国"));
    EXPECT_TRUE(contains_control_character("a@b\r\nRCPT TO:<c@d>"));
    EXPECT_TRUE(contains_control_character(std::string("a@b\0c", 5)));
    EXPECT_TRUE(contains_control_character("a@b\x7f"));
}

TEST(Rfc5322Date, NamesWeekdayAndMonthInUtc) {
    const std::pair<sys_seconds, std::string_view> cases[] = {
        {sys_days{2026y / December / 20} + 20h + 50min + 22s, "Sun, 20 Dec 2026 20:50:22 +0000"},
        {sys_days{2000y / February / 29}, "Tue, 29 Feb 2000 00:00:00 +0000"},
        {sys_days{2027y / January / 1} + 9h + 5min + 7s, "Fri, 01 Jan 2027 09:05:07 +0000"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(rfc5322_date(time + milliseconds(999)), text);
    }
}

}  // namespace
}  // namespace kestrova::mail
