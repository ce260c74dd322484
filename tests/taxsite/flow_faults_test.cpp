// The flow on the tax-site sandbox when something goes wrong, in real headless Chromium: the
// outcome says whether the form was submitted, and the site never holds two invoices for a task.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/paths.h"
#include "core/text.h"
#include "support/temp_dir.h"
#include "taxsite/site_flow_fixture.h"

namespace kestrova::taxsite {
namespace {

namespace fs = std::filesystem;

class FlowFaults : public SiteFlowTest {
  protected:
    model::InvoiceTask task = task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);

    // The flow's error of type Error; fails the test when another outcome came.
    template <typename Error>
    std::optional<Error> outcome_of(std::stop_token stop = {}) {
        try {
            run(task, false, std::move(stop));
            ADD_FAILURE() << "the invoice was issued\n" << log_text();
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "another outcome: " << error.what() << "\n" << log_text();
        }
        return std::nullopt;
    }
};

TEST_F(FlowFaults, AnIdentitySwitchThatDoesNotTakeEffectIssuesNothing) {
    reset_site({{"identity_switch", "ignored"}});
    open_workbench();
    task = task_for(SELLER_HENGTONG, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    const auto error = outcome_of<TaxSiteFlowError>();
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "发票表单填写失败");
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
    EXPECT_NE(test::read_file(record / "progress.log").find("发票开具前最终校验失败"),
              std::string::npos);
}

TEST_F(FlowFaults, AnUnknownPromptAfterSubmissionSaysTheInvoiceMayHaveBeenIssued) {
    reset_site({{"submit_prompt", "unknown"}});
    open_form();
    const auto error = outcome_of<InvoiceMayHaveBeenIssued>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason().rfind("检测到未配置关键词的开具提示弹窗: 提示", 0), 0U)
        << error->reason();
    EXPECT_NE(error->reason().find("是否放弃享受减税优惠？"), std::string::npos);
    EXPECT_NE(std::string(error->what()).find("可能已开具"), std::string::npos);
    EXPECT_EQ(error->invoice_number(), "");
    EXPECT_FALSE(error->login_expired());
    EXPECT_TRUE(invoices().empty());
}

TEST_F(FlowFaults, APdfThatNeverArrivesHoldsTheTaskWithTheIssuedNumber) {
    reset_site({{"download", "fail"}});
    open_form();
    const auto error = outcome_of<InvoiceMayHaveBeenIssued>();
    ASSERT_TRUE(error);
    const auto issued = invoices();
    ASSERT_EQ(issued.size(), 1U);
    EXPECT_EQ(error->reason(), "发票文件下载失败");
    EXPECT_EQ(error->invoice_number(), issued[0]["invoice_number"]);
    EXPECT_NE(std::string(error->what()).find(error->invoice_number()), std::string::npos);
}

TEST_F(FlowFaults, ATabOnTheLoginPageIsReportedAsAnExpiredLogin) {
    test::open_and_wait(*site_browser().tab, site_browser().sandbox.url() + "/login",
                        "document.querySelector('.login-page')");
    const auto error = outcome_of<TaxSiteLoginExpired>();
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "税局登录已失效，请在浏览器中重新登录后再开始");
    EXPECT_TRUE(logged("[上海明远贸易有限公司] 税局登录已失效")) << log_text();
    EXPECT_FALSE(logged("页面分支"));
    EXPECT_TRUE(invoices().empty());
}

TEST_F(FlowFaults, ALoginThatRunsOutWhileFillingStopsBeforeTheSubmission) {
    open_form();
    site_browser().sandbox.control("POST", "expire-session");
    const auto error = outcome_of<TaxSiteLoginExpired>();
    ASSERT_TRUE(error);
    EXPECT_FALSE(logged("成功点击'发票开具'按钮")) << log_text();
    EXPECT_TRUE(invoices().empty());
}

TEST_F(FlowFaults, ALoginThatRunsOutAfterTheSubmissionHoldsTheTask) {
    reset_site({{"expire_session_on_issue", true}});
    open_form();
    const auto error = outcome_of<InvoiceMayHaveBeenIssued>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->login_expired());
    EXPECT_EQ(invoices().size(), 1U);
}

// The session ends after the first invoice's PDF: that invoice is complete, the next task finds
// the login page and nothing more is issued.
TEST_F(FlowFaults, ALoginThatRunsOutBetweenTwoInvoices) {
    reset_site({{"expire_session_after_downloads", 1}});
    open_form();
    const auto first = run(task);
    EXPECT_FALSE(first.invoice_number.empty());
    EXPECT_TRUE(fs::exists(core::path_from_utf8(first.pdf_path)));
    task.task_id = "task-2";
    task.buyer_name = "杭州拾光文化传媒有限公司";
    task.buyer_tax_id = "91330100MA2SG0002B";
    lines.clear();
    EXPECT_TRUE(outcome_of<TaxSiteLoginExpired>());
    EXPECT_EQ(invoices().size(), 1U);
}

TEST_F(FlowFaults, AStopBeforeTheSubmissionIssuesNothing) {
    open_form();
    std::stop_source stop;
    try {
        run_tax_site_flow(
            site_browser().tab, task, pdf_dir,
            [&](const std::string& line) {
                lines.push_back(line);
                if (core::contains(line, "已选择【普通发票】并点击确定")) stop.request_stop();
            },
            stop.get_token(), false, options);
        ADD_FAILURE() << "the invoice was issued";
    } catch (const TaxSiteStopped& stopped) {
        EXPECT_STREQ(stopped.what(), "用户手动停止");
    }
    EXPECT_FALSE(logged("开始【填写发票表单】")) << log_text();
    EXPECT_TRUE(invoices().empty());
}

// At the real pace a stop ends the pause it comes in, instead of the attempt running on.
TEST_F(FlowFaults, AStopAtHumanPaceEndsThePauseItComesIn) {
    open_form();
    options.pace.factor = 1.0;
    std::stop_source stop;
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        stop.request_stop();
    });
    EXPECT_TRUE(outcome_of<TaxSiteStopped>(stop.get_token()));
    EXPECT_TRUE(invoices().empty());
}

TEST_F(FlowFaults, AStopAfterTheSubmissionStillReadsAndDownloadsTheInvoice) {
    open_form();
    std::stop_source stop;
    const auto result = run_tax_site_flow(
        site_browser().tab, task, pdf_dir,
        [&](const std::string& line) {
            lines.push_back(line);
            if (core::contains(line, "成功点击'发票开具'按钮")) stop.request_stop();
        },
        stop.get_token(), false, options);
    const auto issued = invoices();
    ASSERT_EQ(issued.size(), 1U);
    EXPECT_EQ(result.invoice_number, issued[0]["invoice_number"]);
    EXPECT_TRUE(fs::exists(core::path_from_utf8(result.pdf_path)));
    EXPECT_TRUE(logged("收到停止请求：继续读取发票号码并下载 PDF")) << log_text();
}

}  // namespace
}  // namespace kestrova::taxsite
