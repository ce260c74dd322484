// The auto-invoice runner with the real flow driver on the tax-site sandbox in headless Chromium:
// whole runs, mail handed on in the background, stops, an expired login, holds. The sandbox says
// what was issued; no task ever has two invoices.
#include "issuing/auto_invoice_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <variant>

#include "core/paths.h"
#include "core/text.h"
#include "mail/curl_smtp_transport.h"
#include "mail/mail_test_support.h"
#include "net/ca_bundle.h"
#include "support/child_process.h"
#include "sync/delivery_sender.h"
#include "taxsite/site_flow_fixture.h"

namespace kestrova::issuing {
namespace {

using namespace taxsite;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The three buyers of these tests are KNOWN_BUYER from the site fixture and the two named here.
// Each needs its entry in the tax id table of add_task.
constexpr const char* BUYER_SHIGUANG = "杭州拾光文化传媒有限公司";
constexpr const char* BUYER_YUNFAN = "南京云帆科技有限公司";
// Login of the SMTP test server as well as the sender's address in the mailbox settings. SMTP_CODE
// is the matching password, so the server and the client agree on both.
constexpr const char* SENDER = "shop@example.cn";
constexpr const char* SMTP_CODE = "smtp-code-5566";

// Each test gets its own store, its own record of events and a form already open on the sandbox.
// Tests add tasks, build a runner with make_runner, run it, and then compare three views: the
// store, the recorded events and the invoices the sandbox holds. Log lines go to the inherited
// list that log_text prints when an expectation fails.
class RunnerTest : public SiteFlowTest {
  protected:
    void SetUp() override {
        SiteFlowTest::SetUp();
        // The form has to be open before bound_browser attaches, since the runner works on the tab
        // it finds in front. Tests that call reset_site open it again for the same reason.
        open_form();
    }

    // A task of the seller for a known buyer, created after the ones added before it.
    model::InvoiceTask add_task(const std::string& id, const std::string& seller,
                                const std::string& buyer, const std::string& email = "") {
        // The lookup below uses at(), so a buyer without an entry here throws instead of producing
        // a task with an empty tax id.
        static const std::map<std::string, std::string> TAX_IDS = {
            {KNOWN_BUYER, KNOWN_BUYER_TAX_ID},
            {BUYER_SHIGUANG, "91330100MA2SG0002B"},
            {BUYER_YUNFAN, "91320100MA1YF0003C"}};
        model::InvoiceTask task = task_for(seller, buyer, TAX_IDS.at(buyer));
        // The second seller issues a service, so it gets its own line. The figures must agree,
        // because a task whose amounts do not add up is refused before the site: 1 × 88 = 88.00,
        // the same as the total.
        if (seller == SELLER_QIMING) {
            task.total_amount = "88.00";
            task.items = {model::InvoiceLine{.product_name = "软件开发服务",
                                             .search_keyword = "*信息技术服务*软件开发服务",
                                             .unit = "项",
                                             .quantity = "1",
                                             .unit_price = "88",
                                             .amount = "88.00"}};
        }
        task.task_id = id;
        task.status = "pending";
        task.buyer_email = email;
        // The seller's name doubles as the subject id, so tasks with the same seller belong to one
        // subject and a different seller means a switch of subject.
        task.invoice_subject_id = seller;
        // The counter is the last digit of the seconds: the first task gets 08:00:00, the second
        // 08:00:01. One digit keeps the timestamp well formed for the first ten tasks of a test.
        task.created_at = "2026-07-15T08:00:0" + std::to_string(created_++) + "+00:00";
        store.upsert_invoice_task(task);
        return task;
    }

    // A manager bound to the sandbox's form in the front tab, as "打开浏览器" leaves it.
    std::shared_ptr<BrowserManager> bound_browser() {
        // The manager attaches to the Chromium that the fixture already runs, through its
        // debugging port, so the runner and the fixture see the same tabs.
        auto manager =
            std::make_shared<BrowserManager>("about:blank", site_browser().chromium.port());
        manager->open_browser();
        return manager;
    }

    // Builds a runner whose events are recorded in this fixture. The callbacks capture the
    // fixture, so a runner must not outlive the test body. The optional on_line sees each log line
    // as it is written, which lets a test act at an exact point of the run, such as stopping it or
    // changing a sandbox switch.
    AutoInvoiceRunner make_runner(model::EmailConfig config = {},
                                  std::function<void(const std::string&)> on_line = {}) {
        AutoInvoiceRunnerOptions runner_options;
        runner_options.events = [this, on_line](const RunEvent& event) {
            if (const auto* changed = std::get_if<TaskChanged>(&event)) {
                const std::lock_guard lock(mutex);
                // The status is read back from the store when the event arrives, not taken from
                // the event. An entry such as "t1:running" therefore shows that the new status was
                // already stored when the change was announced.
                updates.push_back(changed->task_id + ":" +
                                  store.get_task(changed->task_id)->status);
                return;
            }
            // Whatever is neither a task change nor a log line, so progress and the end of the
            // run, is kept whole for the tests to take apart.
            const auto* line = std::get_if<RunLogLine>(&event);
            if (line == nullptr) {
                const std::lock_guard lock(mutex);
                other_events.push_back(event);
                return;
            }
            {
                // The lock covers the append alone. on_line runs after it is released, because the
                // mutex is not recursive and a callback that called count_lines, or caused another
                // event on the same thread, would otherwise deadlock.
                const std::lock_guard lock(mutex);
                lines.push_back(line->text);
            }
            // KESTROVA_FLOW_LOG=1 shows the run log while a test runs.
            if (std::getenv("KESTROVA_FLOW_LOG") != nullptr)
                std::fprintf(stderr, "%s\n", line->text.c_str());
            if (on_line) on_line(line->text);
        };
        // The flow options come from the site fixture, so the runner drives the sandbox with the
        // same settings as the flow tests.
        runner_options.flow = options;
        runner_options.delivery_recorded = [this] { ++deliveries_recorded; };
        return AutoInvoiceRunner(bound_browser(), store, std::move(config), pdf_dir,
                                 std::move(runner_options));
    }

    // The result of the lookup is dereferenced unchecked, so the id must be that of a task already
    // added.
    model::InvoiceTask stored(const std::string& id) const { return *store.get_task(id); }

    // Issued invoices by buyer.
    std::map<std::string, int> issued_per_buyer() const {
        std::map<std::string, int> issued;
        for (const auto& invoice : invoices()) ++issued[invoice["buyer_name"].get<std::string>()];
        return issued;
    }

    // Counts lines, not occurrences: a line that holds the text twice adds one. It takes the
    // mutex, so a test that locks it to read the events must do its counting before that.
    int count_lines(const std::string& part) {
        const std::lock_guard lock(mutex);
        int count = 0;
        for (const auto& line : lines) count += core::contains(line, part) ? 1 : 0;
        return count;
    }

    // Built from the data folder of the base fixture, which is complete before this member is
    // initialised. The store is declared here so that it outlives the runners made inside a test.
    store::ClientStore store{data / "client.db"};
    // Atomic, so the count stays right whichever thread reports a recorded delivery.
    std::atomic<int> deliveries_recorded{0};
    std::mutex mutex;
    std::vector<std::string> updates;
    // Progress and the end, in order.
    std::vector<RunEvent> other_events;
    int created_ = 0;
};

// Creation order puts a task of the second seller between two of the first, so the run has to
// switch subject twice. The mail part comes in two steps: the run only queues deliveries, and a
// separate pass of the delivery sender then sends them to a real SMTP server over TLS.
TEST_F(RunnerTest, ARunOfTwoSubjectsIssuesEachTaskOnceAndMailsTheBuyers) {
    fs::create_directory(data / "pki");
    mail::test::TestPki pki(data / "pki");
    const fs::path received = data / "received";
    fs::create_directory(received);
    mail::test::ServerOptions server_options;
    server_options.identity = pki.issue_server("smtp", "DNS:localhost,IP:127.0.0.1");
    server_options.login = SENDER;
    server_options.password = SMTP_CODE;
    mail::test::SmtpTestServer server(received, server_options);
    // The sending step with its trust replaced: same transport and sender, but the CA bundle is
    // the test's own. The CA path is captured by value as a string, so the function does not
    // depend on the TestPki object.
    const sync::InvoiceMailAttempt send_mail =
        [ca = pki.ca_certificate().string()](const std::string& recipient, const fs::path& pdf,
                                             const mail::SmtpParameters& parameters,
                                             const std::string& subject, const std::string& body,
                                             const std::string& message_id, std::stop_token stop) {
            mail::CurlSmtpTransport transport(
                {5s, 5s, 30s},
                [ca](const std::string& name) {
                    // Answers for the one variable that names the CA bundle and reports any other
                    // as unset, so the real environment of the machine cannot change the result.
                    return name == net::CA_BUNDLE_ENVIRONMENT_VARIABLE
                               ? std::optional<std::string>(ca)
                               : std::nullopt;
                },
                std::move(stop));
            core::SystemClock clock;
            return mail::SmtpSender(transport, clock)
                .attempt_email(recipient, pdf, parameters, subject, body, message_id);
        };
    add_task("t1", SELLER_QINGHE, KNOWN_BUYER, "finance@mingyuan.example.com");
    // The spaces around the address are deliberate. The queue line and the recipient seen by the
    // server are both expected without them.
    add_task("t2", SELLER_QIMING, BUYER_SHIGUANG, " ap@shiguang.example.com ");
    // No address: the task is issued like the others but must leave no delivery, only a log line
    // that says where its PDF is.
    add_task("t3", SELLER_QINGHE, BUYER_YUNFAN);
    model::EmailConfig config{
        "自定义", SENDER, SMTP_CODE, "127.0.0.1", std::to_string(server.port()), "1"};

    AutoInvoiceRunner runner = make_runner(config);
    const RunOutcome outcome = runner.run_all_pending();

    EXPECT_EQ(outcome.reason, RunEndReason::completed);
    EXPECT_EQ(outcome.issued, 3U);
    EXPECT_EQ(outcome.failed + outcome.held, 0U);
    EXPECT_EQ(issued_per_buyer(), (std::map<std::string, int>{
                                      {KNOWN_BUYER, 1}, {BUYER_SHIGUANG, 1}, {BUYER_YUNFAN, 1}}));
    // The sandbox's invoices are matched to tasks by buyer, which works because each buyer has
    // exactly one task here. Number and seller are compared with what the site issued, not with
    // what the client believes.
    for (const auto& invoice : invoices()) {
        const std::string buyer = invoice["buyer_name"];
        EXPECT_EQ(invoice["seller"]["name"],
                  buyer == BUYER_SHIGUANG ? SELLER_QIMING : SELLER_QINGHE);
        const std::string id = buyer == KNOWN_BUYER ? "t1" : buyer == BUYER_SHIGUANG ? "t2" : "t3";
        const model::InvoiceTask task = stored(id);
        EXPECT_EQ(task.status, "success");
        EXPECT_EQ(task.sync_status, "pending_sync");
        EXPECT_EQ(task.invoice_number, invoice["invoice_number"]);
        EXPECT_TRUE(fs::is_regular_file(core::path_from_utf8(task.local_pdf_path)));
        EXPECT_FALSE(task.held());
    }
    // The strict alternation shows that one task is finished before the next starts, in the order
    // of creation, although t1 and t3 share a seller.
    EXPECT_EQ(updates, (std::vector<std::string>{"t1:running", "t1:success", "t2:running",
                                                 "t2:success", "t3:running", "t3:success"}));
    EXPECT_EQ(
        count_lines("[上海明远贸易有限公司] 发票已加入邮件发送队列：finance@mingyuan.example.com"),
        1)
        << log_text();
    EXPECT_EQ(
        count_lines("[杭州拾光文化传媒有限公司] 发票已加入邮件发送队列：ap@shiguang.example.com"),
        1);
    EXPECT_EQ(count_lines("[南京云帆科技有限公司] 开票任务没有设置邮箱，发票PDF文件保存路径是 "),
              1);
    EXPECT_EQ(count_lines("自动开票完成，共处理 3 个任务"), 1);
    EXPECT_EQ(deliveries_recorded, 2);
    EXPECT_TRUE(store.list_task_deliveries("t3").empty());

    // The delivery sender's pass mails both buyers, with the mailbox saved in the store.
    store.save_email_config("自定义", SENDER, SMTP_CODE, "127.0.0.1", std::to_string(server.port()),
                            true, false);
    sync::UiQueue queue;
    sync::SendingGates gates;
    core::SystemClock clock;
    sync::send_due_deliveries({store, api::MerchantClientApi{}, queue, gates}, {clock, send_mail});
    for (const char* id : {"t1", "t2"}) {
        const auto deliveries = store.list_task_deliveries(id);
        ASSERT_EQ(deliveries.size(), 1u) << id;
        EXPECT_EQ(deliveries[0].state, model::DeliveryState::sent) << deliveries[0].last_reply;
        EXPECT_EQ(deliveries[0].pdf_path, stored(id).local_pdf_path);
    }
    std::map<std::string, std::string> subjects;
    // events_until returns everything up to and including the MESSAGE line, so back() is that
    // line. Split at spaces, field 1 is the file of the received message and field 3 the
    // recipient. Keying by recipient makes the order of arrival irrelevant.
    for (int delivered = 0; delivered < 2; ++delivered) {
        const auto event = server.events_until("MESSAGE ").back();
        const auto parts = core::split(event, ' ');
        const auto mail = mail::test::parse_with_python(parts.at(1));
        subjects[parts.at(3)] = mail["subject"];
    }
    // The amount in the subject drops trailing zeros: the total "88.00" appears as 88元, while
    // 51.85 keeps both decimals.
    EXPECT_EQ(subjects,
              (std::map<std::string, std::string>{
                  {"finance@mingyuan.example.com", "发票请查收-蔬菜-发票金额(51.85元)"},
                  {"ap@shiguang.example.com", "发票请查收-软件开发服务-发票金额(88元)"}}));
}

// The stream tells where the run is and how it ended: one invoice issued, one task refused
// before the site (its amounts do not add up), one held because its PDF never came.
TEST_F(RunnerTest, TheEventsCountIssuedFailedAndHeldTasksAndFollowTheProgress) {
    add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    model::InvoiceTask wrong_total = add_task("t2", SELLER_QINGHE, BUYER_SHIGUANG);
    // Stored over the task of the same id. The total no longer matches the sum of its lines, which
    // is what gets it refused.
    wrong_total.total_amount = "1.00";
    store.upsert_invoice_task(wrong_total);
    add_task("t3", SELLER_QINGHE, BUYER_YUNFAN);
    AutoInvoiceRunner runner = make_runner({}, [this](const std::string& line) {
        // From the third task on, the site's download fails after the submission.
        if (core::contains(line, "[杭州拾光文化传媒有限公司] 跳过：")) {
            // The skip line of the second task is the trigger: by then the first task has its PDF,
            // and the next download to be asked for is the third task's. Setting the switch before
            // the run would have held the first task too.
            site_browser().sandbox.control("POST", "switches", {{"download", "fail"}});
        }
    });

    const RunOutcome outcome = runner.run_all_pending();

    EXPECT_EQ(outcome.reason, RunEndReason::completed) << log_text();
    EXPECT_EQ(outcome.issued, 1U);
    EXPECT_EQ(outcome.failed, 1U);
    EXPECT_EQ(outcome.held, 1U);
    EXPECT_EQ(stored("t1").status, "success");
    // A refused task counts as failed in the outcome yet stays pending in the store, so it can run
    // again once its amounts are corrected.
    EXPECT_EQ(stored("t2").status, "pending");
    EXPECT_TRUE(stored("t3").held());
    const std::lock_guard lock(mutex);
    // Three progress events and one end. Progress is reported for the refused task too, so the
    // index follows the position in the run, not the number issued.
    ASSERT_EQ(other_events.size(), 4U);
    const std::vector<std::pair<std::size_t, std::string>> expected_progress = {
        {1, KNOWN_BUYER}, {2, BUYER_SHIGUANG}, {3, BUYER_YUNFAN}};
    for (std::size_t i = 0; i < expected_progress.size(); ++i) {
        const auto* progress = std::get_if<RunProgress>(&other_events[i]);
        ASSERT_NE(progress, nullptr) << i;
        EXPECT_EQ(progress->index, expected_progress[i].first);
        EXPECT_EQ(progress->total, 3U);
        EXPECT_EQ(progress->buyer_name, expected_progress[i].second);
    }
    const auto* ended = std::get_if<RunEnded>(&other_events.back());
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->outcome.reason, RunEndReason::completed);
    EXPECT_EQ(ended->outcome.issued, 1U);
    EXPECT_EQ(ended->outcome.failed, 1U);
    EXPECT_EQ(ended->outcome.held, 1U);
}

TEST_F(RunnerTest, ASubjectWithoutBankDetailsRefusesTheRunBeforeAnyTask) {
    model::InvoiceTask task = add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    task.invoice_subject_name = SELLER_QINGHE;
    task.invoice_subject_bank_name = "";
    task.invoice_subject_bank_account = "";
    // The subject has neither bank details nor the mark that they are preset, which is the
    // combination the check before the run refuses.
    task.invoice_subject_bank_info_preset = false;
    store.upsert_invoice_task(task);

    const RunOutcome outcome = make_runner().run_all_pending();

    EXPECT_EQ(outcome.reason, RunEndReason::bank_check_refused);
    EXPECT_TRUE(core::contains(outcome.message, SELLER_QINGHE)) << outcome.message;
    EXPECT_EQ(outcome.issued + outcome.failed + outcome.held, 0U);
    EXPECT_EQ(stored("t1").status, "pending");
    EXPECT_TRUE(invoices().empty());
    const std::lock_guard lock(mutex);
    // The end is the sole event: with no progress before it, no task was begun.
    ASSERT_EQ(other_events.size(), 1U);
    EXPECT_EQ(std::get<RunEnded>(other_events[0]).outcome.reason, RunEndReason::bank_check_refused);
}

// Only the stop itself ends a task as stopped: a failure whose text happens to contain the stop's
// words (here the product the site's catalogue does not know) is a failure with its own reason.
TEST_F(RunnerTest, AFailureThatMentionsTheStopIsStillAFailure) {
    model::InvoiceTask task = add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    // The product name is exactly the reason stored for a merchant's stop, so any code that
    // recognised a stop by searching the error text would misjudge this failure.
    task.items.at(0).product_name = "用户手动停止";
    task.items.at(0).search_keyword = "*用户手动停止*";
    store.upsert_invoice_task(task);

    const RunOutcome outcome = make_runner().run_all_pending();

    EXPECT_EQ(outcome.reason, RunEndReason::completed) << log_text();
    EXPECT_EQ(outcome.failed, 1U);
    const std::string reason = stored("t1").failure_reason;
    EXPECT_NE(reason, USER_STOP_REASON);
    EXPECT_TRUE(core::contains(reason, "用户手动停止")) << reason;
    EXPECT_EQ(count_lines("[上海明远贸易有限公司] 已停止"), 0);
    EXPECT_EQ(count_lines("[上海明远贸易有限公司] 开票失败: "), 1);
    EXPECT_TRUE(invoices().empty());
}

// With the official mailbox the run records each delivery and never waits for the service.
TEST_F(RunnerTest, OfficialDeliveriesAreRecordedWithoutHoldingUpTheRun) {
    add_task("t1", SELLER_QINGHE, KNOWN_BUYER, "finance@mingyuan.example.com");
    add_task("t2", SELLER_QINGHE, BUYER_SHIGUANG, "ap@shiguang.example.com");
    model::EmailConfig official;
    // Only the provider is set. The SMTP fields stay at their defaults, since the official channel
    // must not depend on them.
    official.email_provider = "official";

    make_runner(official).run_all_pending();

    for (const char* id : {"t1", "t2"}) {
        EXPECT_EQ(stored(id).status, "success");
        const auto deliveries = store.list_task_deliveries(id);
        ASSERT_EQ(deliveries.size(), 1u) << id;
        EXPECT_EQ(deliveries[0].channel, model::DeliveryChannel::official);
        // No sending pass runs in this test, so the deliveries stay waiting while both tasks
        // already count as success.
        EXPECT_EQ(deliveries[0].state, model::DeliveryState::waiting);
        EXPECT_EQ(deliveries[0].pdf_path, stored(id).local_pdf_path);
    }
    EXPECT_EQ(count_lines("发票已加入邮件发送队列："), 2);
    EXPECT_EQ(deliveries_recorded, 2);
}

TEST_F(RunnerTest, AStopBetweenTasksLeavesTheRestUntouched) {
    add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    add_task("t2", SELLER_QINGHE, BUYER_SHIGUANG);
    // The callback needs the runner before it exists, so it reaches it through this pointer. It
    // must be set before run_all_pending, because the callback dereferences it without a check.
    // The other stop tests use the same arrangement.
    AutoInvoiceRunner* running = nullptr;
    AutoInvoiceRunner runner = make_runner({}, [&](const std::string& line) {
        // This line is logged when the first invoice is issued, so the stop falls between the two
        // tasks and the second is never started: its reason stays empty.
        if (core::contains(line, "开票成功 #")) running->stop();
    });
    running = &runner;
    const RunOutcome outcome = runner.run_all_pending();
    EXPECT_EQ(outcome.reason, RunEndReason::stopped_by_merchant);
    EXPECT_EQ(outcome.issued, 1U);
    EXPECT_EQ(stored("t1").status, "success");
    EXPECT_EQ(stored("t2").status, "pending");
    EXPECT_EQ(stored("t2").failure_reason, "");
    EXPECT_EQ(count_lines("用户手动停止，已处理 1/2 个任务"), 1) << log_text();
    EXPECT_EQ(count_lines("自动开票完成"), 0);
    EXPECT_EQ(issued_per_buyer(), (std::map<std::string, int>{{KNOWN_BUYER, 1}}));
}

TEST_F(RunnerTest, AStopBeforeTheSubmissionPutsTheTaskBack) {
    add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    AutoInvoiceRunner* running = nullptr;
    AutoInvoiceRunner runner = make_runner({}, [&](const std::string& line) {
        // A step in the middle of filling the form, after the task was set running and before
        // anything is submitted. The task can therefore go back to pending without a hold.
        if (core::contains(line, "已选择【普通发票】并点击确定")) running->stop();
    });
    running = &runner;
    runner.run_all_pending();
    EXPECT_EQ(stored("t1").status, "pending");
    EXPECT_EQ(stored("t1").failure_reason, "用户手动停止");
    EXPECT_FALSE(stored("t1").held());
    EXPECT_EQ(count_lines("[上海明远贸易有限公司] 已停止"), 1) << log_text();
    EXPECT_TRUE(invoices().empty());
    const std::lock_guard lock(mutex);
    const RunOutcome& outcome = std::get<RunEnded>(other_events.back()).outcome;
    EXPECT_EQ(outcome.reason, RunEndReason::stopped_by_merchant);
    // A task put back by a stop is not a failure, although it keeps the stop as its stored reason.
    EXPECT_EQ(outcome.failed, 0U);
}

// The invoice exists once the form is submitted: a stop seen then records it as issued.
TEST_F(RunnerTest, AStopSeenAfterTheSubmissionRecordsTheIssuedInvoice) {
    add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    add_task("t2", SELLER_QINGHE, BUYER_SHIGUANG);
    AutoInvoiceRunner* running = nullptr;
    AutoInvoiceRunner runner = make_runner({}, [&](const std::string& line) {
        // The issue button has been clicked when this line appears, so the stop arrives too late
        // for the first task: it must finish with its number, and the stop takes effect before the
        // second.
        if (core::contains(line, "成功点击'发票开具'按钮")) running->stop();
    });
    running = &runner;
    runner.run_all_pending();
    const auto issued = invoices();
    ASSERT_EQ(issued.size(), 1U);
    EXPECT_EQ(stored("t1").status, "success");
    EXPECT_EQ(stored("t1").invoice_number, issued[0]["invoice_number"]);
    EXPECT_EQ(stored("t2").status, "pending");
    EXPECT_EQ(count_lines("用户手动停止，已处理 1/2 个任务"), 1) << log_text();
}

TEST_F(RunnerTest, TheLoginPageMidRunStopsTheRunOnceAndLeavesTheRestUntouched) {
    // The session survives exactly one download. The first task completes with its PDF, the second
    // meets the login page, and the third must not be started.
    reset_site({{"expire_session_after_downloads", 1}});
    open_form();
    add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    add_task("t2", SELLER_QINGHE, BUYER_SHIGUANG);
    add_task("t3", SELLER_QINGHE, BUYER_YUNFAN);

    const RunOutcome outcome = make_runner().run_all_pending();

    EXPECT_EQ(outcome.reason, RunEndReason::login_expired);
    EXPECT_EQ(outcome.message, TAX_SITE_LOGIN_EXPIRED_REASON);
    EXPECT_EQ(outcome.issued, 1U);
    // The task that met the login page counts as failed and as processed, hence 2/3 in the log. It
    // stays pending with the expiry as its reason, and the usual failure line is not written for
    // it.
    EXPECT_EQ(outcome.failed, 1U);
    EXPECT_EQ(stored("t1").status, "success");
    EXPECT_EQ(stored("t2").status, "pending");
    EXPECT_EQ(stored("t2").failure_reason, TAX_SITE_LOGIN_EXPIRED_REASON);
    EXPECT_EQ(stored("t3").status, "pending");
    EXPECT_EQ(stored("t3").failure_reason, "");
    EXPECT_EQ(count_lines(LOGIN_EXPIRED_RUN_LINE), 1) << log_text();
    EXPECT_EQ(count_lines("（已处理 2/3 个任务）"), 1);
    EXPECT_EQ(count_lines("开票失败"), 0);
    EXPECT_EQ(count_lines("[南京云帆科技有限公司]"), 0);
    EXPECT_EQ(issued_per_buyer(), (std::map<std::string, int>{{KNOWN_BUYER, 1}}));
}

// The session ends as the site issues the first invoice, so the client never sees it: the task
// is held, the run stops, and the task stays held through later runs and synchronisation until
// the merchant enters the number found on the site.
TEST_F(RunnerTest, AnInterruptedSubmissionIsHeldThroughLaterRunsUntilTheNumberIsEntered) {
    reset_site({{"expire_session_on_issue", true}});
    open_form();
    // The copy taken before the run still says pending. It is stored again further down to imitate
    // a synchronisation that knows nothing of the hold.
    const model::InvoiceTask first = add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    add_task("t2", SELLER_QINGHE, BUYER_SHIGUANG);

    const RunOutcome outcome = make_runner().run_all_pending();

    EXPECT_EQ(outcome.reason, RunEndReason::login_expired);
    EXPECT_EQ(outcome.held, 1U);
    ASSERT_TRUE(stored("t1").held()) << log_text();
    EXPECT_EQ(count_lines(std::string("已保留该任务，不会自动重新开票：") + TASK_HELD_TEXT), 1);
    EXPECT_EQ(count_lines(LOGIN_EXPIRED_RUN_LINE), 1);
    EXPECT_EQ(stored("t2").failure_reason, "");

    // Logged in again, the service still listing the first task as waiting: only the second is
    // issued.
    site_browser().sandbox.control("POST", "switches", {{"expire_session_on_issue", false}});
    open_form();
    // Writing the old pending copy must not clear the hold; otherwise the next run would issue a
    // second invoice for the same buyer.
    store.upsert_invoice_task(first);
    make_runner().run_all_pending();
    EXPECT_TRUE(stored("t1").held());
    EXPECT_EQ(stored("t2").status, "success");
    EXPECT_EQ(issued_per_buyer(),
              (std::map<std::string, int>{{KNOWN_BUYER, 1}, {BUYER_SHIGUANG, 1}}));

    const std::string number = invoices()[0]["invoice_number"];
    // Entering the number is what ends the hold. The PDF path is empty, as the client never
    // downloaded the file.
    store.mark_task_success("t1", number, "");
    EXPECT_EQ(stored("t1").status, "success");
    EXPECT_EQ(stored("t1").invoice_number, number);
    EXPECT_FALSE(stored("t1").held());
}

// A prompt the client does not know came after the submission and nothing was issued: once the
// merchant has checked the site and released it, the next run issues it, once.
TEST_F(RunnerTest, AHeldTaskReleasedByTheMerchantIsIssuedByTheNextRunOnce) {
    reset_site({{"submit_prompt", "unknown"}});
    open_form();
    add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    make_runner().run_all_pending();
    ASSERT_TRUE(stored("t1").held()) << log_text();
    EXPECT_TRUE(invoices().empty());

    reset_site();
    open_form();
    // The release has to be explicit: the reset of the sandbox removes the prompt, but the task
    // would stay held without this call.
    ASSERT_TRUE(store.release_task_hold("t1"));
    make_runner().run_all_pending();
    EXPECT_EQ(stored("t1").status, "success");
    EXPECT_EQ(issued_per_buyer(), (std::map<std::string, int>{{KNOWN_BUYER, 1}}));
}

// The client is killed right after it marked the submission: its next start finds the task held,
// whatever the synchronisation says, and issues nothing more.
TEST_F(RunnerTest, AClientKilledWhileSubmittingRestartsWithTheTaskHeld) {
    const model::InvoiceTask task = add_task("t1", SELLER_QINGHE, KNOWN_BUYER);
    {
        // The client runs as a separate process so that it can be killed without any cleanup. It
        // shares the database file and the browser with this test and writes its own log to its
        // output.
        test::ChildProcess client(
            {KESTROVA_RUNNER_SUBMISSION_HELPER, core::path_to_utf8(store.db_path()),
             std::to_string(site_browser().chromium.port()), core::path_to_utf8(pdf_dir)});
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // The hold is read from the shared database, so seeing it means the mark was already
        // written. Polling every millisecond keeps the kill close to that moment, and the deadline
        // ends the test if the client never gets there.
        while (store.get_task("t1")->issue_hold != model::TASK_HOLD_SUBMITTING) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << client.read_rest();
            std::this_thread::sleep_for(1ms);
        }
        client.kill();
    }
    // A second store on the same file stands for the next start of the client: what it knows comes
    // from the database alone.
    const store::ClientStore restarted(store.db_path());
    EXPECT_TRUE(restarted.get_task("t1")->held());
    // The task synchronisation brings a task left running back to pending: still held.
    restarted.upsert_invoice_task(task);
    EXPECT_EQ(restarted.get_task("t1")->status, "pending");
    EXPECT_TRUE(restarted.get_task("t1")->held());

    // The killed client left the page somewhere in the submission, so a fresh form is opened. If
    // the hold failed, the run below would have all it needs to issue again.
    open_form();
    EXPECT_EQ(make_runner().run_all_pending().message, "没有待开票任务");
    // The kill may land before or after the site handled the submission, so zero and one invoice
    // are both correct. Two would mean the task was issued again.
    EXPECT_LE(invoices().size(), 1U);
}

}  // namespace
}  // namespace kestrova::issuing
