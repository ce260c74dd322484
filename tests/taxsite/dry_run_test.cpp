// The dry run on the tax-site sandbox in real headless Chromium: the whole road up to the final
// check, never the press, and a changed page named by its step.
#include <gtest/gtest.h>

#include "taxsite/dry_run.h"
#include "taxsite/flow_outcome.h"
#include "taxsite/site_flow_fixture.h"

namespace kestrova::taxsite {
namespace {

// The runs share the fixture's tab, its options and the list of progress lines. A test that makes
// several runs clears that list between them, so that a log check cannot match a line from an
// earlier run.
class DryRunTest : public SiteFlowTest {
  protected:
    // Progress lines are appended to the fixture's list, not replaced. The empty braces are a
    // default stop token, which can never signal a stop; the stop test therefore calls run_dry_run
    // itself.
    DryRunReport dry_run(const model::InvoiceTask& task) {
        return run_dry_run(
            site_browser().tab, task, [this](const std::string& line) { lines.push_back(line); },
            {}, options);
    }

    // Keeps the order of the report, so comparing the result with road() catches a missing, extra,
    // repeated or misplaced step.
    static std::vector<std::string> step_names(const DryRunReport& report) {
        std::vector<std::string> names;
        for (const auto& step : report.steps) names.push_back(step.name);
        return names;
    }

    // The expected steps follow from the task: seven fixed ones, one for each goods line, the
    // remark if there is one, then the check and the clearing. One line without a remark gives 7 +
    // 1 + 2 = 10 names; three lines with a remark give 7 + 3 + 1 + 2 = 13.
    static std::vector<std::string> road(const model::InvoiceTask& task) {
        const auto lines = task.items.size();
        std::vector<std::string> names = {
            DRY_RUN_TASK_CHECK,  DRY_RUN_IDENTITY,    DRY_RUN_HALL, DRY_RUN_FORM,
            DRY_RUN_TICKET_TYPE, DRY_RUN_BANK_PROMPT, DRY_RUN_BUYER};
        // Rows count from 1, so the loop runs up to and including the number of lines.
        for (std::size_t row = 1; row <= lines; ++row) names.push_back(dry_run_line_step(row));
        if (!task.note.empty()) names.push_back(DRY_RUN_REMARK);
        names.push_back(DRY_RUN_CHECK);
        names.push_back(DRY_RUN_CLEAR);
        return names;
    }

    // Nothing issued and nothing even sent to the site.
    void expect_nothing_submitted() {
        // Both lists must be empty: a submission that the site turned down would leave no invoice,
        // yet it would still mean that the form had been sent.
        const auto state = site_browser().sandbox.control("GET", "state");
        EXPECT_TRUE(state["invoices"].empty());
        EXPECT_TRUE(state["rejected"].empty());
    }
};

model::InvoiceTask with_remark(model::InvoiceTask task) {
    task.note = "合同编号：HT-2026-0005";
    return task;
}

model::InvoiceTask sample_task() {
    model::InvoiceSubject subject;
    subject.id = "subject-1";
    subject.name = SELLER_QINGHE;
    subject.bank_name = "中国银行芜湖分行";
    subject.bank_account = "6216600000000001";
    model::Product product;
    product.name = "大米";
    product.search_keyword = "*谷物*大米";
    product.unit = "袋";
    product.default_unit_price = "29.6";
    return dry_run_sample_task(subject, product);
}

TEST_F(DryRunTest, PassesTheWholeRoadWithoutIssuing) {
    const struct {
        const char* what;
        model::InvoiceTask task;
        nlohmann::json switches;
    } cases[] = {
        {"one line, jitter", task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID),
         nlohmann::json::object()},
        {"three lines, jitter",
         vegetables_apples_and_rice(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID),
         nlohmann::json::object()},
        {"one line, no jitter",
         task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID),
         {{"jitter_ms", 0}}},
        {"three lines and a remark, no jitter, the bank prompt",
         with_remark(vegetables_apples_and_rice(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID)),
         {{"jitter_ms", 0}, {"bank_prompt", "auto"}}},
        {"the sample task of a subject and a product", sample_task(), nlohmann::json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The switches go in before the workbench is opened, so the pages of this case load under
        // them and nothing carries over from the case before.
        reset_site(c.switches);
        lines.clear();
        open_workbench();
        const auto report = dry_run(c.task);
        EXPECT_TRUE(report.passed()) << log_text();
        EXPECT_EQ(step_names(report), road(c.task)) << log_text();
        EXPECT_FALSE(report.failure_record);
        expect_nothing_submitted();
        // The form was left: the tab shows the hall.
        EXPECT_NE(tab_url().find("/invoice-business/"), std::string::npos) << tab_url();
    }
    // The next real run starts from there and issues one invoice with the lines of its own task.
    const auto issued = run(task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID));
    // Stops the test here unless there is exactly one invoice, since the next lines index the
    // first element.
    ASSERT_EQ(invoices().size(), 1U) << log_text();
    EXPECT_EQ(invoices()[0]["invoice_number"], issued.invoice_number);
    // A row left behind by the last dry run would make this 2.
    EXPECT_EQ(invoices()[0]["lines"].size(), 1U);
}

TEST_F(DryRunTest, StartsFromAFormOfAnotherSellerAndSwitchesTheIdentity) {
    open_form();
    auto metal = task_for(SELLER_HENGTONG, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
    // The product is replaced because this seller's catalogue has no vegetables, which the second
    // half of the test relies on.
    metal.items[0].product_name = "金属制品";
    metal.items[0].search_keyword = "*金属制品*金属制品";
    const auto report = dry_run(metal);
    EXPECT_TRUE(report.passed()) << log_text();
    EXPECT_TRUE(logged("身份切换完成，当前开票企业：[" + std::string(SELLER_HENGTONG) + "]"));

    // That taxpayer sells no vegetables: the road is right up to the line the catalogue lacks.
    lines.clear();
    // There is no site reset in between: this run starts from wherever the passed one left the
    // tab.
    const auto refused = dry_run(task_for(SELLER_HENGTONG, KNOWN_BUYER, KNOWN_BUYER_TAX_ID));
    ASSERT_NE(refused.failed_step(), nullptr) << log_text();
    EXPECT_EQ(refused.failed_step()->name, dry_run_line_step(1)) << log_text();
    // The detail has to name the missing catalogue entry, so that the merchant can see which
    // product to correct.
    EXPECT_NE(refused.failed_step()->detail.find("*蔬菜*蔬菜"), std::string::npos)
        << refused.failed_step()->detail;
    // Covers both runs above, as the site was not reset between them.
    expect_nothing_submitted();
}

TEST_F(DryRunTest, AStopEndsItBeforeTheSiteIsTouched) {
    open_workbench();
    std::stop_source stop;
    // Requested before the call, so the token is already stopped when the run begins and the
    // outcome does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(
        run_dry_run(site_browser().tab, task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID),
                    nullptr, stop.get_token(), options),
        TaxSiteStopped);
    // The tab still shows the workbench, so the run threw before it navigated anywhere.
    EXPECT_NE(tab_url().find("/loginb/"), std::string::npos) << tab_url();
}

// The three-line task matters for the second case. The form offers its first row without a press
// of the add-row button, so renaming that button is first felt at row 2, and line step 2 is the
// one expected to fail.
TEST_F(DryRunTest, ARenamedPageElementFailsItsStepByName) {
    const struct {
        const char* renamed;
        const std::string step;
    } cases[] = {
        {"blue_invoice_tile", DRY_RUN_FORM},
        {"add_row_button", dry_run_line_step(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renamed);
        reset_site({{"renamed", c.renamed}});
        lines.clear();
        open_workbench();
        const auto report =
            dry_run(vegetables_apples_and_rice(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID));
        // The pointer is null when no step failed; the assertion ends the test before the
        // dereferences below.
        ASSERT_NE(report.failed_step(), nullptr) << log_text();
        EXPECT_EQ(report.failed_step()->name, c.step) << log_text();
        EXPECT_FALSE(report.failed_step()->detail.empty());
        // Rejects a report that ends with a passed final check. Another last step, or a final
        // check that failed, is accepted.
        EXPECT_FALSE(report.steps.back().passed && report.steps.back().name == DRY_RUN_CHECK);
        ASSERT_TRUE(report.failure_record) << log_text();
        EXPECT_TRUE(std::filesystem::exists(*report.failure_record / "说明.txt"));
        EXPECT_TRUE(logged("试开票未通过：" + c.step)) << log_text();
        expect_nothing_submitted();
    }
}

}  // namespace
}  // namespace kestrova::taxsite
