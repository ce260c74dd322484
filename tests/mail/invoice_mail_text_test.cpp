#include "mail/invoice_mail_text.h"

#include <gtest/gtest.h>

namespace kestrova::mail {
namespace {

struct TextCase {
    const char* name;
    InvoiceMailTask task;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class InvoiceMailTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(InvoiceMailTextTest, SubjectAndBodyAreTheSameText) {
    const InvoiceMailText text = build_invoice_email_message(GetParam().task);
    EXPECT_EQ(text.subject, GetParam().expected);
    EXPECT_EQ(text.body, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, InvoiceMailTextTest,
    ::testing::Values(
        TextCase{"ItemNamesJoined",
                 {{"咨询服务", "维护费"}, "", "", "88.50"},
                 "发票请查收-咨询服务、维护费-发票金额(88.5元)"},
        TextCase{"BlankItemNamesSkipped",
                 {{" 技术服务 ", "  ", ""}, "别的", "", "121.00"},
                 "发票请查收-技术服务-发票金额(121元)"},
        TextCase{"TaskProductName",
                 {{"", " "}, " 单一商品 ", "服务A / 服务B", "10"},
                 "发票请查收-单一商品-发票金额(10元)"},
        TextCase{"ProductNames",
                 {{}, "", "服务A / 服务B", "0.10"},
                 "发票请查收-服务A / 服务B-发票金额(0.1元)"},
        TextCase{"NothingNamed", {{}, "", "", "1E+2"}, "发票请查收-发票-发票金额(100元)"},
        TextCase{"EmptyTotal", {{"咨询服务"}, "", "", ""}, "发票请查收-咨询服务-发票金额(0元)"},
        TextCase{"BlankTotal", {{"咨询服务"}, "", "", "  "}, "发票请查收-咨询服务-发票金额(0元)"},
        TextCase{"TotalNotANumber",
                 {{"咨询服务"}, "", "", "约100"},
                 "发票请查收-咨询服务-发票金额(约100元)"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A stored task names its products through its items; the total is shown as usual.
TEST(InvoiceMailTextOfTask, ItemsNameTheProducts) {
    model::InvoiceTask task;
    task.total_amount = "121.00";
    task.items = {{.product_name = "技术服务"}, {.product_name = " "}, {.product_name = "维护费"}};
    task.invoice_subject_name = "合肥启明信息技术有限公司";
    task.buyer_name = "上海明远贸易有限公司";
    const InvoiceMailText text = build_invoice_email_message(invoice_mail_task_of(task));
    EXPECT_EQ(text.subject, "发票请查收-技术服务、维护费-发票金额(121元)");

    task.items.clear();
    EXPECT_EQ(build_invoice_email_message(invoice_mail_task_of(task)).subject,
              "发票请查收-发票-发票金额(121元)");
}

}  // namespace
}  // namespace kestrova::mail
