// The flow on the tax-site sandbox when the site misbehaves, in real headless Chromium: the outcome
// says whether the form was submitted, and the site never holds two invoices for a task.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "core/text.h"
#include "support/temp_dir.h"
#include "taxsite/site_flow_fixture.h"

namespace kestrova::taxsite {
namespace {

namespace fs = std::filesystem;

class FlowFaults : public FlowOutcomeTest {};

TEST_F(FlowFaults, AnIdentitySwitchThatDoesNotTakeEffectIssuesNothing) {
    reset_site({{"identity_switch", "ignored"}});
    // The sandbox shows the unchanged identity at once: no need to wait the real 15 s for it.
    options.timeouts.identity_confirm_seconds = 2.0;
    open_workbench();
    task = task_for(SELLER_HENGTONG, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    const auto error = outcome_of<TaxSiteFlowError>();
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(),
                 "发票表单填写失败：身份检测及切换未完成（❌ 身份切换后当前开票企业仍不是 "
                 "[芜湖恒通金属制品有限公司]，为防止以其他纳税人名义开票，已停止本单开票）");
    EXPECT_TRUE(logged("❌ 身份切换后当前开票企业仍不是 [芜湖恒通金属制品有限公司]")) << log_text();
    EXPECT_TRUE(logged("身份检测及切换未完成"));
    EXPECT_TRUE(invoices().empty());
}

TEST_F(FlowFaults, SuggestionsThatVanishAreTriedTwiceAndTheFormIsLeftUnsubmitted) {
    reset_site({{"suggest", "vanish"}, {"suggest_vanish_ms", 500}});
    // The pause before the pick (2 s at full pace) outlasts the list's 100 ms.
    options.pace.factor = 0.25;
    open_form();
    const auto error = outcome_of<TaxSiteFlowError>();
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "发票表单填写失败：未能选择第 1 行项目名称候选项：预期 *蔬菜*蔬菜");
    int retries = 0;
    for (const auto& line : lines)
        retries += core::contains(line, "等待后项目名称候选项消失") ? 1 : 0;
    EXPECT_EQ(retries, 2) << log_text();
    EXPECT_TRUE(logged("❌ 未能选择项目名称候选项，停止本单开票"));
    EXPECT_TRUE(logged("填写发票表单未完成"));
    EXPECT_TRUE(invoices().empty());
}

TEST_F(FlowFaults, AFormThatStaysWrongIsNeverSubmittedAndLeavesAFailureRecord) {
    reset_site({{"tax_rate_derived", false}});
    open_form();
    const auto error = outcome_of<TaxSiteFlowError>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(logged("❌ 发票开具前最终校验失败，已停止点击【发票开具】")) << log_text();
    EXPECT_TRUE(logged("页面存在校验提示：税率/征收率未带出"));
    EXPECT_FALSE(logged("成功点击'发票开具'按钮"));
    EXPECT_TRUE(invoices().empty());

    const auto task_folder = data / "diagnostics" / "task-1";
    ASSERT_TRUE(fs::is_directory(task_folder));
    const auto record = fs::directory_iterator(task_folder)->path();
    EXPECT_EQ(test::read_file(record / "screenshot.png").substr(1, 3), "PNG");
    const auto html = test::read_file(record / "page.html");
    EXPECT_NE(html.find("开票信息"), std::string::npos);
    EXPECT_NE(html.find("<script src=\"/static/form.js\"></script>"), std::string::npos);
    EXPECT_NE(html.find("value=\"上海明远贸易有限公司\""), std::string::npos);
    const auto page = test::read_file(record / "page.txt");
    EXPECT_NE(page.find("reason: 发票表单填写失败"), std::string::npos);
    EXPECT_NE(page.find("/blue-invoice-makeout/invoice-makeout"), std::string::npos);
    EXPECT_NE(page.find("title: 蓝字发票开具 - 电子税务局"), std::string::npos);
    const auto progress = test::read_file(record / "progress.log");
    EXPECT_NE(progress.find("发票开具前最终校验失败"), std::string::npos);
    // The seller's account (6216600000000001) by its last four digits only.
    EXPECT_NE(progress.find("****0001"), std::string::npos) << progress;
    EXPECT_EQ(progress.find("6216600000000001"), std::string::npos);
    const auto readme = test::read_file(record / core::path_from_utf8("说明.txt"));
    EXPECT_NE(readme.find("纳税人识别号"), std::string::npos);
    EXPECT_NE(readme.find("最新的 50 份记录"), std::string::npos);
}

// A question the site asks after the press and waits on has not let the form go: it is cancelled
// and the attempt fails with its text, nothing held.
TEST_F(FlowFaults, AnUnknownQuestionAfterThePressIsCancelledAndFailsWithItsText) {
    reset_site({{"submit_prompt", "unknown"}});
    open_form();
    const auto error = outcome_of<TaxSiteFlowError>();
    ASSERT_TRUE(error);
    EXPECT_STREQ(
        error->what(),
        "发票未开具：点击【发票开具】后税局提示「是否放弃享受减税优惠？」，已取消，请核对后重试");
    EXPECT_TRUE(logged("开具前的提示问题未被识别，已点击【取消】：是否放弃享受减税优惠？"))
        << log_text();
    EXPECT_TRUE(logged("成功点击'发票开具'按钮"));
    EXPECT_TRUE(invoices().empty());
    EXPECT_NE(tab_url().find("/blue-invoice-makeout/invoice-makeout"), std::string::npos);
    EXPECT_EQ(site_browser().tab->evaluate(
                  "document.querySelectorAll('.invoice-makeout-confirm-dialog .t-dialog').length"),
              0);
}

TEST_F(FlowFaults, APdfThatNeverArrivesHoldsTheTaskWithTheIssuedNumber) {
    reset_site({{"download", "fail"}});
    // The sandbox refuses the file at once: no need to wait the real 30 s for it.
    options.timeouts.pdf_file_seconds = 2.0;
    open_form();
    const auto error = outcome_of<InvoiceMayHaveBeenIssued>();
    ASSERT_TRUE(error);
    const auto issued = invoices();
    ASSERT_EQ(issued.size(), 1U);
    EXPECT_EQ(error->reason(), "发票文件下载失败");
    EXPECT_EQ(error->invoice_number(), issued[0]["invoice_number"]);
    EXPECT_NE(std::string(error->what()).find(error->invoice_number()), std::string::npos);
}

// A run goes on from wherever the previous task left the tab: the result page of a held task, or
// the half-filled form of a failed one, is told apart from a blank form and left for a clean one.
TEST_F(FlowFaults, TheNextTaskStartsFromWhereverTheLastOneLeftTheTab) {
    const struct {
        const char* left;
        nlohmann::json failing;
        nlohmann::json mended;
        const char* branch;
    } cases[] = {
        {"a held task's result page",
         {{"download", "fail"}},
         {{"download", "normal"}},
         "页面分支：上一张发票的开具结果页面，点击继续开票"},
        {"a failed task's half-filled form",
         {{"tax_rate_derived", false}},
         {{"tax_rate_derived", true}},
         "页面分支：开票页面留有未完成的填写，重新进入空白开票页面"},
    };
    // The sandbox refuses the file at once: no need to wait the real 30 s for it.
    options.timeouts.pdf_file_seconds = 2.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        task = task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
        reset_site(c.failing);
        open_form();
        EXPECT_ANY_THROW(run(task));
        const auto before = invoices().size();
        site_browser().sandbox.control("POST", "switches", c.mended);
        task.task_id = "task-2";
        task.buyer_name = "杭州拾光文化传媒有限公司";
        task.buyer_tax_id = "91330100MA2SG0002B";
        lines.clear();
        const auto result = run(task);
        EXPECT_TRUE(logged(c.branch)) << log_text();
        const auto issued = invoices();
        ASSERT_EQ(issued.size(), before + 1);
        EXPECT_EQ(issued.back()["invoice_number"], result.invoice_number);
        EXPECT_EQ(issued.back()["buyer_name"], task.buyer_name);
        EXPECT_EQ(issued.back()["buyer_tax_id"], task.buyer_tax_id);
    }
}

}  // namespace
}  // namespace kestrova::taxsite
