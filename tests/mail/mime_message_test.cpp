// Composed messages read back by Python's email package, the way a mail program reads them.
#include "mail/mime_message.h"

#include <gtest/gtest.h>

#include "mail/mime_encoding.h"
#include "mail_test_support.h"
#include "support/temp_dir.h"

namespace kestrova::mail {
namespace {

struct MessageCase {
    const char* name;
    const char* subject;
    const char* file_name;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class ComposedMessage : public ::testing::TestWithParam<MessageCase> {
  protected:
    static MessageHeaders headers(const std::string& subject) {
        return {"merchant@example.com", "buyer@example.net", subject,
                core::TimePoint{std::chrono::seconds(1798761600)},
                "0123456789abcdef0123456789abcdef@example.com"};
    }

    nlohmann::json parse(const std::string& message) {
        for (std::size_t start = 0; start < message.size();) {
            const auto end = message.find("\r\n", start);
            EXPECT_NE(end, std::string::npos);
            if (end == std::string::npos) break;
            EXPECT_LE(end - start, MAX_LINE_LENGTH) << message.substr(start, end - start);
            EXPECT_EQ(message.substr(start, end - start).find('\n'), std::string::npos);
            start = end + 2;
        }
        kestrova::test::write_file(dir_ / "message.eml", message);
        return test::parse_with_python(dir_ / "message.eml");
    }

    kestrova::test::TempDir dir_;
};

TEST_P(ComposedMessage, ReadsBackExactly) {
    const MessageCase& c = GetParam();
    const std::string body = std::string("正文：") + c.subject + "\n第二行";
    std::string pdf = "%PDF-1.7\r\n";
    for (int i = 0; i < 4000; ++i) pdf += static_cast<char>(i % 256);

    const auto mail = parse(compose_attachment_message(
        headers(c.subject), body, PdfAttachment{c.file_name, pdf}, "=_kestrova_0123456789abcdef"));

    EXPECT_EQ(mail["defects"], nlohmann::json::array());
    EXPECT_EQ(mail["header_names"], nlohmann::json({"From", "To", "Subject", "Date", "Message-ID",
                                                    "MIME-Version", "Content-Type"}));
    EXPECT_EQ(mail["subject"], c.subject);
    EXPECT_EQ(mail["message_id"], "<0123456789abcdef0123456789abcdef@example.com>");
    ASSERT_EQ(mail["parts"].size(), 2u);
    EXPECT_EQ(mail["parts"][0]["text"], body);
    EXPECT_EQ(mail["parts"][1]["filename"], c.file_name);
    EXPECT_EQ(mail["parts"][1]["payload_base64"], base64_encode(pdf));
    EXPECT_EQ(mail["parts"][1]["defects"], nlohmann::json::array());
}

INSTANTIATE_TEST_SUITE_P(
    SubjectsAndFileNames, ComposedMessage,
    ::testing::Values(
        MessageCase{"Plain", "Invoice 42", "invoice-42.pdf"},
        MessageCase{"Chinese", "发票请查收-咨询服务、维护费-发票金额(88.5元)",
                    "发票_24312000000012345678.pdf"},
        MessageCase{"LongChineseAndEmoji",
                    "发票请查收-信息技术咨询服务、软件维护服务、数据存储服务、云计算资源租赁服务、"
                    "🧾系统集成实施服务、培训服务-发票金额(123456789.99元)",
                    "上海某某信息技术有限公司_发票_24312000000012345678_"
                    "信息技术咨询服务🧾_"
                    "第一联.pdf"},
        MessageCase{"LongAscii",
                    "Invoice for consulting services, maintenance fees and other services of "
                    "December 2026 - amount 88.5",
                    "a-very-long-ascii-file-name-for-an-invoice-of-december-2026-number-"
                    "24312000000012345678.pdf"},
        MessageCase{"QuoteInFileName", "x", "say \"hi\" \\ there.pdf"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ComposedMessageHeaders, LineBreakInSubjectAddsNoHeader) {
    kestrova::test::TempDir dir;
    const MessageHeaders headers{"merchant@example.com", "buyer@example.net",
                                 "发票\r\nBcc: evil@example.org", core::TimePoint{},
                                 "id@example.com"};
    kestrova::test::write_file(dir / "m.eml", compose_text_message(headers, "b"));
    const auto mail = test::parse_with_python(dir / "m.eml");
    EXPECT_EQ(mail["header_names"],
              nlohmann::json({"From", "To", "Subject", "Date", "Message-ID", "MIME-Version",
                              "Content-Type", "Content-Transfer-Encoding"}));
    EXPECT_EQ(mail["parts"][0]["text"], "b");
}

}  // namespace
}  // namespace kestrova::mail
