// Whole auto-invoicing runs from the tasks section: the service sandbox's tasks issued on the
// tax-site sandbox in one headless Chromium, under Xvfb (a screenshot is taken during a run).
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <map>

#include "core/text.h"
#include "issuing/browser_opening.h"
#include "shown_english.h"
#include "sync/delivery_sender.h"
#include "tasks_site_fixture.h"
#include "taxsite/site_flow_fixture.h"
#include "ui/client_style.h"
#include "ui/logic/tasks_view.h"

namespace kestrova::ui {
namespace {

using namespace std::chrono_literals;
using taxsite::site_browser;

// The buyer names serve as keys: they find a task's id after the sync and count the invoices at
// the tax site. Keep them different from one another.
constexpr const char* BUYER_MINGYUAN = "上海明远贸易有限公司";
constexpr const char* BUYER_SHIGUANG = "杭州拾光文化传媒有限公司";
constexpr const char* BUYER_YUNFAN = "南京云帆科技有限公司";

class TasksRunTest : public testing::TasksSiteFixture {
  protected:
    void wait_for_run_end() {
        // The run works in the background. Once it is no longer active, settle() lets its last
        // messages reach the window before a test reads them.
        testing::wait_until([this] { return !tab().run_active(); }, "the end of the run");
        settle();
    }

    // Counted from the tax site's own invoices and not from the local store, so an invoice issued
    // twice would show up as 2.
    std::map<std::string, int> issued_per_buyer() const {
        std::map<std::string, int> issued;
        for (const auto& invoice : site_browser().sandbox.invoices()) {
            ++issued[invoice["buyer_name"].get<std::string>()];
        }
        return issued;
    }

    // Counts lines, not occurrences, so that a test can also notice a message written too often.
    int lines_with(const std::string& part) const {
        int count = 0;
        for (const std::string& line : log_lines()) count += core::contains(line, part) ? 1 : 0;
        return count;
    }
};

TEST_F(TasksRunTest, AnOfficialRunIssuesEachTaskOnceAndRecordsEachDeliveryForTheSender) {
    store_.save_email_config("official", "", "", "", "", true);
    console_task(0, BUYER_MINGYUAN, "finance@mingyuan.example.com", "91310000MA1MY0001A");
    console_task(1, BUYER_SHIGUANG, "ap@shiguang.example.com", "91330100MA2SG0002B");
    console_task(0, BUYER_YUNFAN, "", "91320100MA1YF0003C");
    open_window();
    sync_from_service();
    ASSERT_EQ(listed().size(), 3U);

    tab().button("start_auto_invoice")->click();
    const std::string first = task_of_buyer(BUYER_MINGYUAN);
    testing::wait_until([&] { return store_.get_task(first)->status == "success"; },
                        "the first invoice");
    // The section during the run, for the eye.
    app_->showNormal();
    for (int round = 0; round < 10; ++round) testing::process_events();
    ASSERT_TRUE(app_->grab().save(
        QString::fromStdString((testing::screenshot_dir() / "tasks-run.png").string())));
    wait_for_run_end();

    EXPECT_EQ(
        issued_per_buyer(),
        (std::map<std::string, int>{{BUYER_MINGYUAN, 1}, {BUYER_SHIGUANG, 1}, {BUYER_YUNFAN, 1}}));
    for (const auto& task : store_.list_all_tasks()) {
        EXPECT_EQ(task.status, "success") << task.buyer_name;
        EXPECT_EQ(task.sync_status, "pending_sync");
    }
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(lines_with("官方邮件代发额度检查通过，本轮需要 2 封，当前剩余 50 封"), 1);
    EXPECT_EQ(lines_with("自动开票完成，共处理 3 个任务"), 1);
    EXPECT_EQ(to_utf8(tab().run_line()->text()), "本次开具 3 张，失败 0 张，待核实 0 张");
    EXPECT_TRUE(tab().attention_button()->isHidden());
    EXPECT_EQ(lines_with("发票已加入邮件发送队列："), 2);
    EXPECT_EQ(lines_with("[南京云帆科技有限公司] 开票任务没有设置邮箱"), 1);
    EXPECT_EQ(result_syncs_, 1);
    EXPECT_EQ(delivery_wakes_, 2);
    // The run only records; the service hears of the mails from the delivery sender.
    EXPECT_TRUE(sandbox_.control("GET", "state")["accounts"][ACCOUNT]["reservations"].empty());
    for (const auto& task : store_.list_all_tasks()) {
        const auto deliveries = store_.list_task_deliveries(task.task_id);
        if (task.buyer_name == BUYER_YUNFAN) {
            EXPECT_TRUE(deliveries.empty());
            continue;
        }
        ASSERT_EQ(deliveries.size(), 1U) << task.buyer_name;
        EXPECT_EQ(deliveries[0].channel, model::DeliveryChannel::official);
        EXPECT_EQ(deliveries[0].state, model::DeliveryState::waiting);
        EXPECT_EQ(deliveries[0].recipient, task.buyer_email);
        EXPECT_EQ(deliveries[0].pdf_path, task.local_pdf_path);
    }

    // The sender's pass: one reservation per mailed invoice, and each queued PDF carries its own.
    sync::UiQueue queue;
    sync::SendingGates gates;
    core::SystemClock clock;
    sync::send_due_deliveries({store_, api(), queue, gates},
                              {clock, sync::system_invoice_mail_attempt()});
    const auto reservations = sandbox_.control("GET", "state")["accounts"][ACCOUNT]["reservations"];
    std::map<std::string, std::string> reserved_for;
    for (const auto& [id, reservation] : reservations.items()) {
        ASSERT_EQ(reservation["task_ids"].size(), 1U);
        reserved_for[reservation["task_ids"][0]] = id;
    }
    ASSERT_EQ(reserved_for.size(), 2U);
    for (const auto& [task_id, reservation_id] : reserved_for) {
        const auto delivery = store_.list_task_deliveries(task_id).at(0);
        EXPECT_EQ(delivery.reservation_id, reservation_id);
        EXPECT_EQ(delivery.state, model::DeliveryState::sent);
    }
    expect_no_message_left();
}

TEST_F(TasksRunTest, TheStopButtonEndsTheRunBeforeTheSubmissionAndLeavesTheRest) {
    // Slow catalogue suggestions: the stop comes while the first form is being filled.
    reset_site({{"suggest", "slow"}, {"suggest_delay_ms", 5000}});
    console_task(0, BUYER_MINGYUAN, "", "91310000MA1MY0001A");
    console_task(0, BUYER_SHIGUANG, "", "91330100MA2SG0002B");
    open_window();
    sync_from_service();
    const std::string first = task_of_buyer(BUYER_MINGYUAN);
    const std::string second = task_of_buyer(BUYER_SHIGUANG);

    tab().button("start_auto_invoice")->click();
    // Waiting for "running" makes sure that the stop meets a task in progress and not a run that
    // has yet to begin.
    testing::wait_until([&] { return store_.get_task(first)->status == "running"; },
                        "the first task to run");
    tab().button("stop")->click();
    // The button is disabled by the click itself, while the run is still winding down.
    EXPECT_FALSE(tab().button("stop")->isEnabled());
    wait_for_run_end();

    EXPECT_TRUE(issued_per_buyer().empty());
    // The interrupted task returns to pending and can be issued later; it only keeps the reason.
    // The second was never begun and has none.
    EXPECT_EQ(store_.get_task(first)->status, "pending");
    EXPECT_EQ(store_.get_task(first)->failure_reason, "用户手动停止");
    EXPECT_EQ(store_.get_task(second)->failure_reason, "");
    EXPECT_EQ(lines_with("⚠ 用户手动停止，开票流程已终止"), 1);
    // The interrupted task counts as processed, hence 1 of 2 although nothing was issued.
    EXPECT_EQ(lines_with("用户手动停止，已处理 1/2 个任务"), 1);
    EXPECT_TRUE(tab().button("start_auto_invoice")->isEnabled());
}

// A run belongs to its login: logging out stops it, so nothing is issued (or reported) under the
// next one.
TEST_F(TasksRunTest, LoggingOutStopsTheRun) {
    reset_site({{"suggest", "slow"}, {"suggest_delay_ms", 5000}});
    console_task(0, BUYER_MINGYUAN, "", "91310000MA1MY0001A");
    open_window();
    sync_from_service();
    const std::string first = task_of_buyer(BUYER_MINGYUAN);
    tab().button("start_auto_invoice")->click();
    testing::wait_until([&] { return store_.get_task(first)->status == "running"; },
                        "the task to run");
    leave_answers_ = {true};
    app_->logout();
    EXPECT_EQ(leave_questions_.size(), 1U);  // asked first, and "是" stops the run
    settle();
    EXPECT_TRUE(issued_per_buyer().empty());
    EXPECT_EQ(store_.get_task(first)->failure_reason, "用户手动停止");
    EXPECT_FALSE(app_->update_gate().verification_pause()->auto_invoice_active);
}

TEST_F(TasksRunTest, AnExpiredTaxSiteLoginEndsTheRunWithOneNotice) {
    reset_site({{"expire_session_after_downloads", 1}});
    console_task(0, BUYER_MINGYUAN, "", "91310000MA1MY0001A");
    console_task(0, BUYER_SHIGUANG, "", "91330100MA2SG0002B");
    console_task(0, BUYER_YUNFAN, "", "91320100MA1YF0003C");
    open_window();
    sync_from_service();

    tab().button("start_auto_invoice")->click();
    const auto notice = next_message();
    EXPECT_EQ(notice.kind, "warning");
    EXPECT_EQ(notice.title, "税局登录已失效");
    EXPECT_EQ(notice.text, "税局登录已失效，请在浏览器中重新登录后再开始");
    wait_for_run_end();
    EXPECT_EQ(issued_per_buyer(), (std::map<std::string, int>{{BUYER_MINGYUAN, 1}}));
    EXPECT_EQ(store_.get_task(task_of_buyer(BUYER_SHIGUANG))->failure_reason,
              "税局登录已失效，请在浏览器中重新登录后再开始");
    EXPECT_EQ(store_.get_task(task_of_buyer(BUYER_YUNFAN))->failure_reason, "");
    EXPECT_EQ(lines_with("税局登录已失效，已停止本次自动开票"), 1);
    EXPECT_EQ(lines_with("开票失败"), 0);
    // The summary counts this run's tasks; its button shows the one left failed.
    EXPECT_EQ(to_utf8(tab().run_line()->text()), "本次开具 1 张，失败 1 张，待核实 0 张");
    ASSERT_FALSE(tab().attention_button()->isHidden());
    tab().attention_button()->click();
    ASSERT_EQ(listed().size(), 1U);
    EXPECT_EQ(listed()[0][0], BUYER_SHIGUANG);
    EXPECT_EQ(listed()[0][1], "开票失败：税局登录已失效，请在浏览器中重新登录后再开始");
    expect_no_message_left();
}

// A browser of the test's own on the logged-in form, which the test closes while the section uses
// it (the shared one serves the other tests).
class OwnBrowser {
  public:
    OwnBrowser() : chromium_(std::make_unique<test::ChromiumSession>()) {
        auto tab = test::attach_front_tab(chromium_->port());
        site_browser().sandbox.log_in(*tab);
        test::open_and_wait(*tab,
                            site_browser().sandbox.url() + "/blue-invoice-makeout/invoice-makeout",
                            "[...document.querySelectorAll('.t-drawer')].some((d) => "
                            "d.textContent.includes('选择开具信息'))");
    }
    int port() const { return chromium_->port(); }
    // The whole browser ends, as when the merchant closes its window.
    void close() { chromium_.reset(); }

  private:
    std::unique_ptr<test::ChromiumSession> chromium_;
};

TEST_F(TasksRunTest, ABrowserClosedMidRunStopsTheRunAndLeavesTheRestWaiting) {
    // Slow catalogue suggestions: the browser goes while the first form is being filled.
    reset_site({{"suggest", "slow"}, {"suggest_delay_ms", 5000}});
    OwnBrowser browser;
    tasks_environment().chrome_port = browser.port();
    console_task(0, BUYER_MINGYUAN, "", "91310000MA1MY0001A");
    console_task(0, BUYER_SHIGUANG, "", "91330100MA2SG0002B");
    console_task(0, BUYER_YUNFAN, "", "91320100MA1YF0003C");
    open_window();
    sync_from_service();
    const std::string first = task_of_buyer(BUYER_MINGYUAN);

    tab().button("start_auto_invoice")->click();
    testing::wait_until([&] { return store_.get_task(first)->status == "running"; },
                        "the first task to run");
    // The label follows the opening on the UI thread, which a loaded machine may reach only after
    // the runner has marked the task.
    testing::wait_until(
        [&] { return to_utf8(tab().browser_status()->text()) == issuing::BROWSER_OPENED_STATUS; },
        "the browser label to show the open browser");
    browser.close();
    const auto notice = next_message();
    EXPECT_EQ(notice.kind, "warning");
    EXPECT_EQ(notice.title, "税局浏览器已关闭");
    EXPECT_EQ(notice.text, "税局浏览器已关闭，自动开票已停止；未开具的任务保持等待");
    wait_for_run_end();

    EXPECT_TRUE(issued_per_buyer().empty());
    // The task under way is put back with what happened, the others are not touched.
    EXPECT_EQ(store_.get_task(first)->status, "pending");
    EXPECT_EQ(store_.get_task(first)->failure_reason, "税局浏览器已关闭");
    for (const char* buyer : {BUYER_SHIGUANG, BUYER_YUNFAN}) {
        EXPECT_EQ(store_.get_task(task_of_buyer(buyer))->status, "pending") << buyer;
        EXPECT_EQ(store_.get_task(task_of_buyer(buyer))->failure_reason, "") << buyer;
    }
    EXPECT_EQ(lines_with("税局浏览器已关闭，自动开票已停止；未开具的任务保持等待"), 1);
    EXPECT_EQ(lines_with("自动开票完成"), 0);
    EXPECT_EQ(lines_with("Target closed"), 0);
    EXPECT_EQ(to_utf8(tab().browser_status()->text()), BROWSER_NOT_OPEN_STATUS);
    EXPECT_EQ(tab().browser()->page(), nullptr);
    EXPECT_EQ(testing::english_in(tab()), "");
    expect_no_message_left();
}

TEST_F(TasksRunTest, TheBrowserStateFollowsTheConnectionOutsideARun) {
    OwnBrowser browser;
    tasks_environment().chrome_port = browser.port();
    open_window();
    tab().button("open_browser")->click();
    testing::wait_until(
        [&] { return to_utf8(tab().browser_status()->text()) == issuing::BROWSER_OPENED_STATUS; },
        "the browser to be open");
    browser.close();
    testing::wait_until(
        [&] { return to_utf8(tab().browser_status()->text()) == BROWSER_NOT_OPEN_STATUS; },
        "the state to follow the closed browser");
    // The line is posted after the label changes: it may reach the log a moment later.
    testing::wait_until([&] { return lines_with("税局浏览器已关闭") > 0; },
                        "the closed browser to be logged");
    EXPECT_EQ(lines_with("税局浏览器已关闭"), 1);
    expect_no_message_left();
}

}  // namespace
}  // namespace kestrova::ui
