// Held tasks settled on the tax-site sandbox in headless Chromium: a task is held by each way an
// attempt can end after the press, then looked up in the site's invoice query. The site says what
// was issued; no task ever has two invoices, and a task is released only by the merchant.
#include "issuing/held_task_check.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "core/paths.h"
#include "core/text.h"
#include "support/child_process.h"
#include "taxsite/site_flow_fixture.h"

namespace kestrova::issuing {
namespace {

using namespace taxsite;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* BUYER_EMAIL = "finance@mingyuan.example.com";

// How the attempt that pressed "发票开具" ended without knowing its invoice.
enum class HoldCause { result_never_shown, download_failed, client_killed };

// What the site holds when the task is looked up.
enum class SiteHas { the_invoice, nothing, two_matching };

class HeldTaskCheckTest : public SiteFlowTest,
                          public ::testing::WithParamInterface<std::tuple<HoldCause, SiteHas>> {
  protected:
    void SetUp() override {
        SiteFlowTest::SetUp();
        open_form();
    }

    model::InvoiceTask add_task(const std::string& id) {
        model::InvoiceTask task = task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);
        task.task_id = id;
        task.status = "pending";
        task.buyer_email = BUYER_EMAIL;
        task.invoice_subject_id = SELLER_QINGHE;
        task.created_at = "2026-07-15T08:00:0" + std::to_string(created_++) + "+00:00";
        store.upsert_invoice_task(task);
        return task;
    }

    // The section's one manager, bound to the sandbox's form in the front tab the first time, as
    // "打开浏览器" leaves it; a look-up leaves the tab on the query page.
    std::shared_ptr<BrowserManager> bound_browser() {
        if (!browser) {
            browser =
                std::make_shared<BrowserManager>("about:blank", site_browser().chromium.port());
            browser->open_browser();
        }
        return browser;
    }

    AutoInvoiceRunnerOptions run_options() {
        AutoInvoiceRunnerOptions run;
        run.events = [this](const RunEvent& event) {
            const std::lock_guard lock(mutex);
            if (const auto* line = std::get_if<RunLogLine>(&event)) lines.push_back(line->text);
            if (const auto* offered = std::get_if<HeldTaskCandidates>(&event))
                offers.push_back(*offered);
        };
        run.flow = options;
        return run;
    }

    void switches(const nlohmann::json& values) {
        site_browser().sandbox.control("POST", "switches", values);
    }

    void run_pending() {
        AutoInvoiceRunner(bound_browser(), store, mailbox, pdf_dir, run_options())
            .run_all_pending();
    }

    HeldTaskCheck check() {
        return HeldTaskCheck(bound_browser(), store, mailbox, pdf_dir, run_options());
    }

    // The task's attempt presses "发票开具" and ends without its result. The form reads the
    // switches as it loads.
    void hold_by(HoldCause cause) {
        switch (cause) {
            case HoldCause::result_never_shown:
                switches({{"result_page", "never"}});
                open_form();
                run_pending();
                break;
            case HoldCause::download_failed:
                switches({{"download", "fail"}});
                run_pending();
                break;
            case HoldCause::client_killed: {
                // The client waits for a result that never comes and is killed once the site
                // has issued the invoice.
                switches({{"result_page", "never"}});
                open_form();
                test::ChildProcess client(
                    {KESTROVA_RUNNER_SUBMISSION_HELPER, core::path_to_utf8(store.db_path()),
                     std::to_string(site_browser().chromium.port()), core::path_to_utf8(pdf_dir)});
                const auto deadline = std::chrono::steady_clock::now() + 120s;
                while (invoices().empty()) {
                    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << client.read_rest();
                    std::this_thread::sleep_for(10ms);
                }
                client.kill();
                break;
            }
        }
        switches({{"result_page", "normal"}, {"download", "normal"}});
        open_form();
    }

    model::InvoiceTask stored(const std::string& id) const { return *store.get_task(id); }

    std::map<std::string, std::string> site_numbers_by_task() const {
        std::map<std::string, std::string> by_task;
        for (const auto& invoice : invoices()) {
            const std::string number = invoice["invoice_number"];
            for (const std::string& id : store.tasks_with_invoice_number(number))
                by_task[id] += number;
        }
        return by_task;
    }

    store::ClientStore store{data / "client.db"};
    std::shared_ptr<BrowserManager> browser;
    // A mailbox, so that a completed task records its delivery.
    model::EmailConfig mailbox{"自定义", "shop@example.cn", "smtp-code", "127.0.0.1", "2525", "1"};
    std::mutex mutex;
    std::vector<HeldTaskCandidates> offers;
    int created_ = 0;
};

TEST_P(HeldTaskCheckTest, TheLookUpSettlesTheHeldTaskByWhatTheSiteLists) {
    const auto [cause, site_has] = GetParam();
    add_task("t1");
    hold_by(cause);
    ASSERT_TRUE(stored("t1").held()) << log_text();
    ASSERT_EQ(invoices().size(), 1U) << log_text();
    const std::string issued = invoices()[0]["invoice_number"];

    switch (site_has) {
        case SiteHas::the_invoice: {
            const RunOutcome outcome = check().check_held_tasks();
            EXPECT_EQ(outcome.reason, RunEndReason::completed) << log_text();
            EXPECT_EQ(outcome.issued, 1U);
            const model::InvoiceTask task = stored("t1");
            EXPECT_EQ(task.status, "success") << log_text();
            EXPECT_FALSE(task.held());
            EXPECT_EQ(task.invoice_number, issued);
            // Reported to the service by the next upload, and mailed from the site's PDF.
            EXPECT_EQ(task.sync_status, "pending_sync");
            EXPECT_TRUE(fs::is_regular_file(core::path_from_utf8(task.local_pdf_path)));
            const auto deliveries = store.list_task_deliveries("t1");
            ASSERT_EQ(deliveries.size(), 1U);
            EXPECT_EQ(deliveries[0].pdf_path, task.local_pdf_path);
            EXPECT_TRUE(logged("[上海明远贸易有限公司] 已在税局查到发票，自动核实：" + issued));
            break;
        }
        case SiteHas::nothing: {
            // The press issued nothing after all: the site lists no invoice.
            reset_site();
            open_form();
            const RunOutcome outcome = check().check_held_tasks();
            EXPECT_EQ(outcome.held, 1U) << log_text();
            const model::InvoiceTask task = stored("t1");
            EXPECT_TRUE(task.held());
            EXPECT_TRUE(task.issue_hold_reason.starts_with("税局未查到该发票（查询于 "))
                << task.issue_hold_reason;
            EXPECT_TRUE(store.list_pending_tasks().empty());
            run_pending();
            EXPECT_TRUE(invoices().empty());
            // Only the merchant's release puts it back; the next run issues it once.
            ASSERT_TRUE(store.release_task_hold("t1"));
            run_pending();
            EXPECT_EQ(stored("t1").status, "success") << log_text();
            EXPECT_EQ(invoices().size(), 1U);
            break;
        }
        case SiteHas::two_matching: {
            // A second task for the same buyer and total, issued in the hold's window.
            add_task("t2");
            run_pending();
            ASSERT_EQ(stored("t2").status, "success") << log_text();
            const std::string other = stored("t2").invoice_number;
            check().check_held_tasks();
            EXPECT_TRUE(stored("t1").held());
            {
                const std::lock_guard lock(mutex);
                ASSERT_EQ(offers.size(), 1U) << log_text();
                EXPECT_EQ(offers[0].task_id, "t1");
                std::map<std::string, std::string> claimed;
                for (const auto& row : offers[0].candidates) {
                    claimed[row.invoice_number] = row.claimed_by_task;
                    EXPECT_EQ(row.total_amount, "51.85");
                    EXPECT_FALSE(row.issued_at.empty());
                }
                // The task's own invoice is unclaimed, or carried by the task itself when its
                // attempt read the number before the hold.
                const std::string own =
                    stored("t1").issue_hold_invoice_number == issued ? "t1" : "";
                EXPECT_EQ(claimed,
                          (std::map<std::string, std::string>{{issued, own}, {other, "t2"}}));
            }
            // The other task's invoice is not this one's; the merchant's own pick settles it.
            check().settle_with_pick("t1", other);
            EXPECT_TRUE(stored("t1").held());
            EXPECT_EQ(stored("t2").invoice_number, other);
            check().settle_with_pick("t1", issued);
            EXPECT_EQ(stored("t1").status, "success") << log_text();
            EXPECT_EQ(stored("t1").invoice_number, issued);
            EXPECT_TRUE(fs::is_regular_file(core::path_from_utf8(stored("t1").local_pdf_path)));
            break;
        }
    }
    // Exactly one invoice per task on the site.
    for (const auto& [id, numbers] : site_numbers_by_task()) {
        EXPECT_EQ(numbers.size(), issued.size()) << id << " " << numbers;
    }
    EXPECT_EQ(site_numbers_by_task().size(), invoices().size());
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<HoldCause, SiteHas>>& info) {
    static const char* const CAUSES[] = {"ResultNeverShown", "DownloadFailed", "ClientKilled"};
    static const char* const SITES[] = {"TheInvoice", "Nothing", "TwoMatching"};
    return std::string(CAUSES[static_cast<int>(std::get<0>(info.param))]) + "_SiteHas" +
           SITES[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Causes, HeldTaskCheckTest,
    ::testing::Combine(::testing::Values(HoldCause::result_never_shown, HoldCause::download_failed,
                                         HoldCause::client_killed),
                       ::testing::Values(SiteHas::the_invoice, SiteHas::nothing,
                                         SiteHas::two_matching)),
    case_name);

// The site lists an issued invoice late: a look-up before then finds nothing and keeps the task
// held; a later one completes it.
TEST_F(HeldTaskCheckTest, AnInvoiceListedLateIsFoundByALaterLookUpOnly) {
    add_task("t1");
    switches({{"query_index_delay_s", 3600}});
    hold_by(HoldCause::download_failed);
    ASSERT_TRUE(stored("t1").held()) << log_text();

    check().check_held_tasks({"t1"});
    EXPECT_TRUE(stored("t1").held());
    EXPECT_TRUE(core::contains(stored("t1").issue_hold_reason, "税局未查到该发票"));
    EXPECT_TRUE(store.list_pending_tasks().empty());

    switches({{"query_index_delay_s", 0}});
    check().check_held_tasks({"t1"});
    EXPECT_EQ(stored("t1").status, "success") << log_text();
    ASSERT_EQ(invoices().size(), 1U);
    EXPECT_EQ(stored("t1").invoice_number, invoices()[0]["invoice_number"]);
}

}  // namespace
}  // namespace kestrova::issuing
