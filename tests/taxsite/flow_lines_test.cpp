// Invoices of several goods lines on the tax-site sandbox in real headless Chromium: every line in
// its own row, and what the site cannot take refused with its reason.
#include <gtest/gtest.h>

#include "invoice/decimal.h"
#include "taxsite/site_flow_fixture.h"

namespace kestrova::taxsite {
namespace {

model::InvoiceTask three_line_task() {
    return vegetables_apples_and_rice(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
}

class FlowLines : public SiteFlowTest {};

TEST_F(FlowLines, EveryLineOfTheTaskAndItsRemarkAreIssued) {
    open_form();
    auto task = three_line_task();
    task.note = "合同编号：HT-2026-0005";
    const auto result = run(task);
    const auto issued = invoices();
    ASSERT_EQ(issued.size(), 1U) << log_text();
    const auto& invoice = issued[0];
    EXPECT_EQ(invoice["invoice_number"], result.invoice_number);
    EXPECT_EQ(invoice["total_amount"], "240.65");
    EXPECT_EQ(invoice["note"], "合同编号：HT-2026-0005");
    ASSERT_EQ(invoice["lines"].size(), task.items.size());
    for (std::size_t i = 0; i < task.items.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& line = invoice["lines"][i];
        const auto& item = task.items[i];
        EXPECT_EQ(line["project_name"], item.search_keyword);
        EXPECT_EQ(line["spec"], item.spec);
        EXPECT_EQ(line["unit"], item.unit);
        EXPECT_EQ(line["quantity"], item.quantity);
        EXPECT_EQ(line["amount"], invoice::Decimal::parse(item.amount)->to_display_string());
    }
    EXPECT_TRUE(logged("📋 填写第 3 行明细（共 3 行）")) << log_text();
    EXPECT_TRUE(logged("✍️ 填写备注：合同编号：HT-2026-0005"));
    EXPECT_TRUE(logged("✅ 发票开具前最终校验通过"));
}

// A remark on a one-line invoice; and the next invoice on the same tab, without one, carries none.
TEST_F(FlowLines, TheRemarkGoesOnlyOnItsOwnInvoice) {
    open_form();
    auto task = vegetable_task(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    task.note = "项目地址：合肥市蜀山区";
    run(task);
    task.note.clear();
    task.task_id = "task-2";
    run(task);
    const auto issued = invoices();
    ASSERT_EQ(issued.size(), 2U) << log_text();
    EXPECT_EQ(issued[0]["note"], "项目地址：合肥市蜀山区");
    EXPECT_EQ(issued[1]["note"], "");
}

// A site that takes two rows: the third is refused by the site's own word, nothing is submitted,
// and the reason says which row and why.
TEST_F(FlowLines, ARowTheSiteWillNotAddFailsTheTaskWithTheSitesReason) {
    reset_site({{"max_rows", 2}});
    open_form();
    try {
        run(three_line_task());
        ADD_FAILURE() << "issued\n" << log_text();
    } catch (const TaxSiteFlowError& error) {
        EXPECT_STREQ(error.what(),
                     "发票表单填写失败：点击'增行'后未出现第 3 行明细：单张发票最多开具 2 行明细");
    }
    EXPECT_FALSE(logged("成功点击'发票开具'按钮")) << log_text();
    EXPECT_TRUE(invoices().empty());
}

}  // namespace
}  // namespace kestrova::taxsite
