// The whole road of one invoice on the tax-site sandbox in real headless Chromium, from each place
// the merchant may leave the tab, with the site's variants. After each: exactly the expected
// invoice was issued, once.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/paths.h"
#include "support/temp_dir.h"
#include "taxsite/site_flow_fixture.h"

namespace kestrova::taxsite {
namespace {

// The one issued invoice, checked against the task.
void expect_issued_once(const nlohmann::json& invoices, const model::InvoiceTask& task,
                        const TaxSiteFlowResult& result) {
    ASSERT_EQ(invoices.size(), 1U) << invoices.dump(1);
    const auto& invoice = invoices[0];
    EXPECT_EQ(invoice["invoice_number"], result.invoice_number);
    EXPECT_EQ(invoice["ticket_type"], "普通发票");
    EXPECT_EQ(invoice["seller"]["name"], task.invoice_subject_name);
    EXPECT_EQ(invoice["buyer_name"], task.buyer_name);
    EXPECT_EQ(invoice["buyer_tax_id"], task.buyer_tax_id);
    ASSERT_EQ(invoice["lines"].size(), 1U);
    const auto& line = invoice["lines"][0];
    const auto& item = task.items.front();
    EXPECT_EQ(line["project_name"], item.search_keyword);
    EXPECT_EQ(line["spec"], item.spec);
    EXPECT_EQ(line["unit"], item.unit);
    EXPECT_EQ(line["quantity"], item.quantity);
    EXPECT_EQ(line["amount"], item.amount);
    EXPECT_EQ(invoice["downloads"], 1);
    const auto pdf = core::path_from_utf8(result.pdf_path);
    EXPECT_EQ(core::path_to_utf8(pdf.filename()),
              invoice["buyer_name"].get<std::string>() + "_" + result.invoice_number + ".pdf");
    EXPECT_EQ(test::read_file(pdf).substr(0, 5), "%PDF-");
}

class FlowRoads : public SiteFlowTest {};

TEST_F(FlowRoads, FromAnOpenFormIssuesTheInvoiceAndReturnsToAnEmptyForm) {
    open_form();
    const auto task = task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    const auto result = run(task);
    expect_issued_once(invoices(), task, result);
    EXPECT_EQ(result.invoice_number.size(), 20U);
    EXPECT_TRUE(logged("[上海明远贸易有限公司] 页面分支：已在蓝字发票开具页面")) << log_text();
    EXPECT_FALSE(logged("身份检测及切换"));
    EXPECT_TRUE(logged("[票类选择] 已选择【普通发票】并点击确定"));
    EXPECT_TRUE(logged("✅ 发票开具前最终校验通过"));
    EXPECT_TRUE(logged("发票 PDF 已稳定落地"));
    EXPECT_TRUE(logged("已点击继续开票，等待下一张开票页面就绪"));
    EXPECT_NE(tab_url().find("/blue-invoice-makeout/invoice-makeout"), std::string::npos);
    const auto state = site_browser().sandbox.control("GET", "state");
    EXPECT_EQ(state["invoices"][0]["seller_bank_name"], "中国银行芜湖分行");
    EXPECT_EQ(state["invoices"][0]["seller_bank_account"], "6216600000000001");
    // The run log names the account by its last digits only.
    EXPECT_TRUE(logged("✅ 成功填写销售方银行账号: ****0001")) << log_text();
    EXPECT_FALSE(logged("6216600000000001"));
}

TEST_F(FlowRoads, FromTheWorkbenchSwitchesIdentityAndHandlesTheBankPrompt) {
    reset_site({{"bank_prompt", "auto"}});
    open_workbench();
    auto task = task_for(SELLER_HENGTONG, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    task.items[0].product_name = "金属制品";
    task.items[0].search_keyword = "*金属制品*金属制品";
    task.items[0].unit = "件";
    const auto result = run(task);
    expect_issued_once(invoices(), task, result);
    EXPECT_TRUE(logged("页面分支：税局登录后工作台")) << log_text();
    EXPECT_TRUE(logged("✅ 身份切换完成，当前开票企业：[芜湖恒通金属制品有限公司]"));
    EXPECT_TRUE(logged("[银行账号提示] 已勾选本周不再提示并点击我知道了"));
    const auto state = site_browser().sandbox.control("GET", "state");
    EXPECT_EQ(state["current_identity"]["name"], SELLER_HENGTONG);
    EXPECT_EQ(state["bank_prompt_suppressed"], nlohmann::json::array({"91340200MA2HT0003Z"}));
}

// The prompt comes while the form is being filled, on a run's later task as much as its first: it
// is dismissed when it shows, and the press reaches "发票开具", not the prompt over it.
TEST_F(FlowRoads, ABankPromptThatComesDuringTheFillIsDismissedBeforeThePress) {
    // 3 s at the sandbox's test scale: well into the fill.
    reset_site({{"bank_prompt", "always"}, {"bank_prompt_delay_ms", 3000}});
    open_form();
    const auto task = task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    const auto result = run(task);
    expect_issued_once(invoices(), task, result);
    EXPECT_TRUE(logged("[银行账号提示] 未发现银行账号提示弹窗")) << log_text();
    EXPECT_TRUE(logged("[银行账号提示] 已勾选本周不再提示并点击我知道了"));
    const auto state = site_browser().sandbox.control("GET", "state");
    EXPECT_EQ(state["bank_prompt_suppressed"], nlohmann::json::array({"91340100MA2QH0001X"}));
}

TEST_F(FlowRoads, FromTheWorkbenchWithTheRightIdentityNothingIsSwitched) {
    open_workbench();
    const auto task = task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    expect_issued_once(invoices(), task, run(task));
    EXPECT_TRUE(logged("✅ 检测到当前界面已激活正确的开票企业：[安徽青禾农产品有限公司]"))
        << log_text();
    EXPECT_FALSE(logged("悬停用户名菜单"));
    // The state is kept while the loop runs over a part of it.
    const auto state = site_browser().sandbox.control("GET", "state");
    for (const auto& event : state["events"]) {
        EXPECT_NE(event["kind"], "identity_switched");
    }
}

// The first ticket-type dialog inside a frame, the ticket panel as a dialog, and a buyer the site
// does not know: the known prompt after "发票开具" is confirmed.
TEST_F(FlowRoads, FromTheHallWithTheDialogInAFrameAndTheKnownPrompt) {
    reset_site({{"ticket_dialog_frame", true}, {"ticket_panel", "dialog"}});
    open_hall();
    const auto task = task_for(SELLER_QINGHE, "合肥小店", "");
    const auto result = run(task);
    const auto issued = invoices();
    expect_issued_once(issued, task, result);
    EXPECT_EQ(issued[0]["prompt_confirmed"], "当前未查询到购买方纳税人信息，请确认是否继续开具");
    EXPECT_TRUE(logged("页面分支：发票业务大厅")) << log_text();
    EXPECT_TRUE(logged("✅ 验证成功：输入框已显示'普通发票'"));
    EXPECT_TRUE(logged("检测到开具确认提示弹窗，已点击确定"));
}

// Slow suggestions, a panel that already shows the ordinary invoice, a slow PDF, and a site that
// saves two files: the second stays in the staging folder and is moved aside by the next invoice.
TEST_F(FlowRoads, ConsecutiveInvoicesOnOneTabWithSlowPagesAndALeftoverDownload) {
    reset_site({{"suggest", "slow"},
                {"suggest_delay_ms", 2500},
                {"ticket_preselected", true},
                {"download", "double"}});
    open_form();
    auto first = task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    const auto first_result = run(first);
    EXPECT_TRUE(logged("[票类选择] 票类已显示为普通发票")) << log_text();
    const auto staging = pdf_dir.parent_path() / ".download_inbox";
    const auto leftover = staging / (first_result.invoice_number + ".pdf");
    for (int attempt = 0; attempt < 200 && !std::filesystem::exists(leftover); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(std::filesystem::exists(leftover));

    site_browser().sandbox.control("POST", "switches",
                                   {{"download", "slow"}, {"download_delay_ms", 1500}});
    auto second = task_for(SELLER_QINGHE, "杭州拾光文化传媒有限公司", "91330100MA2SG0002B");
    second.task_id = "task-2";
    second.items[0].amount = second.total_amount = "120.5";
    second.items[0].quantity = "2";
    lines.clear();
    const auto second_result = run(second);
    EXPECT_TRUE(logged("[download] moved leftover downloads to")) << log_text();
    EXPECT_FALSE(std::filesystem::exists(leftover));
    const auto issued = invoices();
    ASSERT_EQ(issued.size(), 2U);
    EXPECT_EQ(issued[1]["invoice_number"], second_result.invoice_number);
    EXPECT_EQ(issued[1]["lines"][0]["amount"], "120.5");
    EXPECT_EQ(issued[1]["lines"][0]["quantity"], "2");
    EXPECT_TRUE(std::filesystem::exists(core::path_from_utf8(second_result.pdf_path)));
}

// A form left open for another taxpayer is not filled in that taxpayer's name: the identity is
// switched first.
TEST_F(FlowRoads, AFormOfAnotherSellerIsNotUsedTheIdentityIsSwitchedFirst) {
    open_form();
    auto task = task_for(SELLER_QIMING, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    task.invoice_subject_bank_info_preset = true;
    task.items[0].product_name = "咨询";
    task.items[0].search_keyword = "*现代服务*咨询服务";
    task.items[0].unit = "次";
    const auto result = run(task);
    expect_issued_once(invoices(), task, result);
    EXPECT_TRUE(logged("当前开票页面的销售方不是 [合肥启明信息技术有限公司]，先切换开票企业"))
        << log_text();
    EXPECT_TRUE(logged("✅ 已勾选税局预留银行账号，跳过销方开户银行和银行账号填写"));
    EXPECT_EQ(invoices()[0]["seller_bank_account"], "1302010109000012345");
}

// Fields the site changes after they were typed are read back, repaired and then submitted.
TEST_F(FlowRoads, ValidationFailuresThatRepairAreSubmittedWithTheRightValues) {
    struct Case {
        const char* glitch;
        const char* repaired_line;
    };
    int issued = 0;
    for (const auto& c : {Case{"amount_cleared", "✅ 已重新录入含税金额小计"},
                          Case{"buyer_suffixed", "✅ 已重新录入购方名称"}}) {
        SCOPED_TRACE(c.glitch);
        reset_site({{"form_glitch", c.glitch}});
        open_form();
        lines.clear();
        // The site numbers invoices from the same start after a reset.
        pdf_dir = data / c.glitch;
        const auto task = task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
        const auto result = run(task);
        EXPECT_TRUE(logged("⚠️ 发票开具前校验未通过，按字段类型尝试修复"))
            << log_text();
        EXPECT_TRUE(logged(c.repaired_line));
        expect_issued_once(invoices(), task, result);
        ++issued;
    }
    EXPECT_EQ(issued, 2);
}

}  // namespace
}  // namespace kestrova::taxsite
