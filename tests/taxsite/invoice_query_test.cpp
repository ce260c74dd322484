#include <chrono>
#include <filesystem>

#include "core/paths.h"
#include "core/text.h"
#include "taxsite/flow_outcome.h"
#include "taxsite/invoice_query.h"
#include "taxsite/site_flow_fixture.h"
#include "taxsite/site_reconciliation.h"

namespace kestrova::taxsite {
namespace {

using namespace std::chrono_literals;

// The invoice query on the sandbox (jitter on: late tables with hidden copies of the ones they
// replace), after invoices issued by the real flow.
class InvoiceQueryTest : public FlowOutcomeTest {
  protected:
    // Issues the task's invoice through the flow.
    void issue(const model::InvoiceTask& issued) {
        run(issued);
        window_to = std::chrono::system_clock::now() + 1s;
    }

    InvoiceQuery query_for(const model::InvoiceTask& held) const {
        return {held.invoice_subject_name, held.buyer_name, held.buyer_tax_id,
                held.total_amount,         window_from,     window_to};
    }

    // One look-up on the tab as it stands, its lines collected like the flow's.
    std::vector<QueriedInvoice> search(const InvoiceQuery& query) {
        Pace pace(options.pace, {});
        SiteSession site(
            site_browser().tab, pace, [this](const std::string& line) { lines.push_back(line); },
            options.timeouts);
        return search_issued_invoices(site, query);
    }

    std::optional<std::filesystem::path> download(const QueriedInvoice& invoice) {
        Pace pace(options.pace, {});
        SiteSession site(
            site_browser().tab, pace, [this](const std::string& line) { lines.push_back(line); },
            options.timeouts);
        return download_queried_invoice_pdf(site, invoice, pdf_dir);
    }

    static std::vector<std::string> numbers(const std::vector<QueriedInvoice>& rows) {
        std::vector<std::string> found;
        for (const auto& row : rows) found.push_back(row.invoice_number);
        return found;
    }

    std::vector<std::string> issued_numbers() const {
        std::vector<std::string> found;
        for (const auto& invoice : invoices()) found.push_back(invoice["invoice_number"]);
        return found;
    }

    core::TimePoint window_from = std::chrono::system_clock::now() - 1s;
    core::TimePoint window_to = std::chrono::system_clock::now() + 1s;
};

TEST_F(InvoiceQueryTest, FindsOneNoneOrTwoAcrossPagesAndDownloadsFromTheRow) {
    open_form();
    issue(task);
    const auto first = issued_numbers();
    ASSERT_EQ(first.size(), 1U);

    const auto one = search(query_for(task));
    ASSERT_EQ(numbers(one), first) << log_text();
    EXPECT_EQ(one[0].buyer_name, KNOWN_BUYER);
    EXPECT_EQ(one[0].buyer_tax_id, KNOWN_BUYER_TAX_ID);
    EXPECT_EQ(one[0].total_amount, "51.85");

    // The site lists the buyer's invoice for a part of the name or another taxpayer's search
    // never: neither is the one looked for.
    auto other_amount = query_for(task);
    other_amount.total_amount = "51.84";
    EXPECT_TRUE(search(other_amount).empty()) << log_text();
    auto part_of_name = query_for(task);
    part_of_name.buyer_name = "上海明远";
    EXPECT_TRUE(search(part_of_name).empty()) << log_text();
    auto other_seller = query_for(task);
    other_seller.seller = SELLER_QIMING;
    EXPECT_TRUE(search(other_seller).empty()) << log_text();
    EXPECT_TRUE(logged("身份切换完成，当前开票企业：[" + std::string(SELLER_QIMING) + "]"));

    // A second invoice for the same buyer and total, one row a page: both, newest first.
    site_browser().sandbox.control("POST", "identity", {{"name", SELLER_QINGHE}});
    site_browser().sandbox.control("POST", "switches", {{"query_page_size", 1}});
    open_form();
    issue(task);
    const auto both = issued_numbers();
    ASSERT_EQ(both.size(), 2U);
    lines.clear();
    const auto two = search(query_for(task));
    EXPECT_EQ(numbers(two), (std::vector<std::string>{both[1], both[0]})) << log_text();
    EXPECT_TRUE(logged("第 2/2 页")) << log_text();
    // The first page's table was still there, hidden, while the second was read.
    EXPECT_GT(
        site_browser().tab->evaluate(
            "document.querySelectorAll('.query-result-body[data-stale] tr.query-row').length"),
        0);

    // The older one sits on the second page.
    const auto pdf = download(two[1]);
    ASSERT_TRUE(pdf) << log_text();
    EXPECT_EQ(pdf->filename(),
              core::path_from_utf8(std::string(KNOWN_BUYER) + "_" + both[0] + ".pdf"));
    EXPECT_GT(std::filesystem::file_size(*pdf), 0U);
    EXPECT_EQ(invoices().size(), 2U);
}

TEST_F(InvoiceQueryTest, AnInvoiceNotIndexedYetIsNotFoundAndALaterLookUpFindsIt) {
    reset_site({{"query_index_delay_s", 3600}});
    open_form();
    issue(task);
    ASSERT_EQ(invoices().size(), 1U);
    EXPECT_TRUE(search(query_for(task)).empty()) << log_text();
    EXPECT_TRUE(logged("发票查询：暂无数据"));

    site_browser().sandbox.control("POST", "switches", {{"query_index_delay_s", 0}});
    EXPECT_EQ(numbers(search(query_for(task))), issued_numbers()) << log_text();
}

// Each way an attempt ends held after the press: the invoice is there, the query finds it once,
// and its PDF comes from the query's row.
TEST_F(InvoiceQueryTest, EveryHeldAttemptIsFoundOnceWithItsPdf) {
    const struct {
        const char* cause;
        nlohmann::json failing;
        nlohmann::json mended;
    } cases[] = {
        {"result page never shown", {{"result_page", "never"}}, {{"result_page", "normal"}}},
        {"PDF download failed", {{"download", "fail"}}, {{"download", "normal"}}},
        {"session ended by the press",
         {{"expire_session_on_issue", true}},
         {{"expire_session_on_issue", false}}},
    };
    // The sandbox fails at once: no need to wait the real 30 s for the button or the file.
    options.timeouts.pdf_button_seconds = 3.0;
    options.timeouts.pdf_file_seconds = 2.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        reset_site(c.failing);
        // The numbers start again with every reset: each case downloads into its own folder.
        pdf_dir = data.path() / c.cause;
        window_from = std::chrono::system_clock::now() - 1s;
        open_form();
        ASSERT_TRUE(outcome_of<InvoiceMayHaveBeenIssued>());
        window_to = std::chrono::system_clock::now() + 1s;
        site_browser().sandbox.control("POST", "switches", c.mended);
        open_workbench();

        const auto found = search(query_for(task));
        ASSERT_EQ(numbers(found), issued_numbers()) << log_text();
        const auto pdf = download(found[0]);
        ASSERT_TRUE(pdf) << log_text();
        EXPECT_TRUE(std::filesystem::exists(*pdf));
        EXPECT_EQ(invoices().size(), 1U);
        lines.clear();
    }
}

// A held task looked up on the site from its press on: not there yet, then there, then claimed by
// another task, then twice.
TEST_F(InvoiceQueryTest, AHeldTaskIsCompletedOnlyByOneUnclaimedInvoice) {
    std::string claimed_by;
    const auto reconcile = [&](std::string_view chosen = {}) {
        return reconcile_held_task(
            site_browser().tab, task, window_from,
            [&claimed_by](const std::string&) { return claimed_by; }, pdf_dir,
            [this](const std::string& line) { lines.push_back(line); }, {}, options, chosen);
    };
    open_workbench();
    const auto none = reconcile();
    EXPECT_EQ(none.decision.verdict, ReconciliationVerdict::NotFound) << log_text();
    EXPECT_EQ(none.decision.message, "税局未查到该发票（查询于 " + none.queried_at + "）");
    EXPECT_FALSE(none.pdf);

    open_form();
    issue(task);
    const auto found = reconcile();
    ASSERT_EQ(found.decision.verdict, ReconciliationVerdict::Complete) << log_text();
    EXPECT_EQ(found.decision.invoice_number, issued_numbers().at(0));
    ASSERT_TRUE(found.pdf) << log_text();
    EXPECT_TRUE(std::filesystem::exists(*found.pdf));
    EXPECT_TRUE(logged("[" + std::string(KNOWN_BUYER) + "] 已在税局查到发票，自动核实：" +
                       found.decision.invoice_number));

    claimed_by = "task-other";
    const auto claimed = reconcile();
    EXPECT_EQ(claimed.decision.verdict, ReconciliationVerdict::ChooseCandidate);
    ASSERT_EQ(claimed.decision.candidates.size(), 1U);
    EXPECT_EQ(claimed.decision.candidates[0].claimed_by_task, "task-other");

    claimed_by.clear();
    open_form();
    issue(task);
    const auto two = reconcile();
    EXPECT_EQ(two.decision.verdict, ReconciliationVerdict::ChooseCandidate);
    EXPECT_EQ(two.decision.candidates.size(), 2U);
    EXPECT_FALSE(two.pdf);
    EXPECT_EQ(invoices().size(), 2U);

    // The merchant's pick among them is the one that counts; a number not listed is not found.
    const std::string second = two.decision.candidates.at(1).invoice_number;
    const auto picked = reconcile(second);
    ASSERT_EQ(picked.decision.verdict, ReconciliationVerdict::Complete) << log_text();
    EXPECT_EQ(picked.decision.invoice_number, second);
    ASSERT_TRUE(picked.pdf) << log_text();
    EXPECT_TRUE(core::contains(core::path_to_utf8(*picked.pdf), second));
    EXPECT_EQ(reconcile("26342000009999999999").decision.verdict, ReconciliationVerdict::NotFound);
    EXPECT_EQ(invoices().size(), 2U);
}

}  // namespace
}  // namespace kestrova::taxsite
