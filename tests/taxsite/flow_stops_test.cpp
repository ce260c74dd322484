// The flow on the tax-site sandbox when the login runs out or the merchant stops the run, in real
// headless Chromium: nothing is issued before the submission, and an issued invoice is completed.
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

class FlowStops : public FlowOutcomeTest {};

TEST_F(FlowStops, ATabOnTheLoginPageIsReportedAsAnExpiredLogin) {
    test::open_and_wait(*site_browser().tab, site_browser().sandbox.url() + "/login",
                        "document.querySelector('.login-page')");
    const auto error = outcome_of<TaxSiteLoginExpired>();
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "税局登录已失效，请在浏览器中重新登录后再开始");
    EXPECT_TRUE(logged("[上海明远贸易有限公司] 税局登录已失效")) << log_text();
    EXPECT_FALSE(logged("页面分支"));
    EXPECT_TRUE(invoices().empty());
}

TEST_F(FlowStops, ALoginThatRunsOutWhileFillingStopsBeforeTheSubmission) {
    open_form();
    site_browser().sandbox.control("POST", "expire-session");
    const auto error = outcome_of<TaxSiteLoginExpired>();
    ASSERT_TRUE(error);
    EXPECT_FALSE(logged("成功点击'发票开具'按钮")) << log_text();
    EXPECT_TRUE(invoices().empty());
}

TEST_F(FlowStops, ALoginThatRunsOutAfterTheSubmissionHoldsTheTask) {
    reset_site({{"expire_session_on_issue", true}});
    open_form();
    const auto error = outcome_of<InvoiceMayHaveBeenIssued>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->login_expired());
    EXPECT_EQ(invoices().size(), 1U);
}

// The session ends after the first invoice's PDF: that invoice is complete, the next task finds
// the login page and nothing more is issued.
TEST_F(FlowStops, ALoginThatRunsOutBetweenTwoInvoices) {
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

TEST_F(FlowStops, AStopBeforeTheSubmissionIssuesNothing) {
    open_form();
    std::stop_source stop;
    try {
        run_tax_site_flow(
            site_browser().tab, task, pdf_dir,
            [&](const std::string& line) {
                lines.push_back(line);
                if (core::contains(line, "已选择【普通发票】并点击确定")) stop.request_stop();
            },
            stop.get_token(), options);
        ADD_FAILURE() << "the invoice was issued";
    } catch (const TaxSiteStopped& stopped) {
        EXPECT_STREQ(stopped.what(), "用户手动停止");
    }
    EXPECT_FALSE(logged("开始【填写发票表单】")) << log_text();
    EXPECT_TRUE(invoices().empty());
}

// At the real pace a stop ends the pause it comes in, instead of the attempt running on.
TEST_F(FlowStops, AStopAtHumanPaceEndsThePauseItComesIn) {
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

TEST_F(FlowStops, AStopAfterTheSubmissionStillReadsAndDownloadsTheInvoice) {
    open_form();
    std::stop_source stop;
    const auto result = run_tax_site_flow(
        site_browser().tab, task, pdf_dir,
        [&](const std::string& line) {
            lines.push_back(line);
            if (core::contains(line, "成功点击'发票开具'按钮")) stop.request_stop();
        },
        stop.get_token(), options);
    const auto issued = invoices();
    ASSERT_EQ(issued.size(), 1U);
    EXPECT_EQ(result.invoice_number, issued[0]["invoice_number"]);
    EXPECT_TRUE(fs::exists(core::path_from_utf8(result.pdf_path)));
    EXPECT_TRUE(logged("收到停止请求：继续读取发票号码并下载 PDF")) << log_text();
}

}  // namespace
}  // namespace kestrova::taxsite
