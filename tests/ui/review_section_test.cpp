// The review section on the service sandbox with the production sync engine: requests arrive by
// the full fetch and the long poll, ticks and their keys, deletion (also partly failed), the
// bulk approval while the service is down, and how a drain's messages reach the section.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "review_test_support.h"
#include "ui/client_style.h"
#include "ui/list_search_bar.h"
#include "ui/logic/review_ticks.h"
#include "ui/main_shell.h"
#include "ui/review_table.h"
#include "ui/subject_filter_bar.h"

namespace kestrova::ui::testing {
namespace {

using nlohmann::json;
using sync::UiMessageKind;
using sync::UiRecord;

// Both paths are compared for exact equality with the log's "path" field. The query is logged in a
// field of its own, so it never has to be stripped here.
constexpr const char* WAIT_PATH = "/api/client/notifications/wait/";
constexpr const char* PENDING_PATH = "/api/client/requests/pending/";

// The helpers read the current state on each call and cache nothing. A test that measures a change
// must therefore store the value before the step that causes it.
class ReviewSectionTest : public ReviewFixture {
  protected:
    // Counts over the whole log, not since the last call, so tests compare two readings. An entry
    // without a path reads as "" and matches neither constant.
    std::size_t logged_calls(const std::string& path) const {
        std::size_t count = 0;
        for (const json& entry : sandbox_.requests()) count += entry.value("path", "") == path;
        return count;
    }

    // The tick column's heading sums up the ticks: ☐ for none, ◩ for some, ☑ for all rows.
    std::string heading() const {
        return to_utf8(
            view().table_model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());
    }

    std::vector<std::string> ticked() const { return view().ticks().ticked_ids(); }
};

TEST_F(ReviewSectionTest, RequestsArriveByTheFullFetchAndByTheLongPoll) {
    const std::string first = submit("安徽买方有限公司", "88.00");
    open_window();
    // Must be read before the wait below, because the line changes as soon as the first row is
    // shown.
    EXPECT_EQ(status(), "正在等待新申请...");
    ASSERT_TRUE(wait_for_rows(1));
    wait_for_quiet_engine();
    // The submitted "88.00" appears twice: shortened to "88" in one column and as money with two
    // decimals in the next.
    EXPECT_EQ(rows()[0], (std::vector<std::string>{"☐", "安徽买方有限公司", "软件开发服务", "1",
                                                   "88", "¥88.00", "buyer@example.cn"}));
    EXPECT_EQ(status(), "待审核: 1 条   |   网络空闲时等待中...");

    // Once the long poll waits at the service, a new request comes through it alone.
    ASSERT_TRUE(wait_until([&] { return logged_calls(WAIT_PATH) > 0; }, "the long poll"));
    // Taken after the long poll is logged and before the second submission. The unchanged count
    // below then proves that the new row needed no further fetch of the pending list.
    const std::size_t fetches = logged_calls(PENDING_PATH);
    const std::string second = submit("上海明远贸易有限公司", "1280.00");
    ASSERT_TRUE(wait_for_rows(2));
    // The newest request comes first, an order the row numbers in the other tests rely on.
    EXPECT_EQ(row_ids(), (std::vector<std::string>{second, first}));
    EXPECT_EQ(logged_calls(PENDING_PATH), fetches);
}

TEST_F(ReviewSectionTest, TicksClicksAndKeys) {
    open_window();
    wait_for_quiet_engine();
    ReviewView& review = view();
    // In creation order; on screen from right to left.
    std::vector<std::string> texts;
    for (QPushButton* button : review.approve_button()->parentWidget()->findChildren<QPushButton*>(
             Qt::FindDirectChildrenOnly)) {
        texts.push_back(to_utf8(button->text()));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"审核通过", "立即同步", "删除选中"}));
    EXPECT_LT(review.delete_button()->x(), review.sync_button()->x());
    EXPECT_LT(review.sync_button()->x(), review.approve_button()->x());
    EXPECT_FALSE(review.delete_button()->isEnabled());
    EXPECT_FALSE(review.approve_button()->isEnabled());
    EXPECT_EQ(heading(), "☐");
    press_key(review.table(), Qt::Key_Down);  // an empty table: nothing happens
    press_key(review.table(), Qt::Key_Space);
    // -1 stands for no focused row.
    EXPECT_EQ(review.table()->focused_row(), -1);

    for (const char* buyer : {"甲公司", "乙公司", "丙公司"}) submit(buyer, "10");
    review.sync_now();
    ASSERT_TRUE(wait_for_rows(3));
    wait_for_quiet_engine();
    // Read only once the engine is quiet, so that a late reload from the sync cannot be mistaken
    // for one caused by ticking.
    const int reloads = review.reload_count();

    // An ordinary cell focuses its row and leaves the tick alone.
    click_cell(1, 1);
    EXPECT_EQ(review.table()->focused_row(), 1);
    EXPECT_TRUE(ticked().empty());
    click_cell(1, 0);
    // Column 0 is the tick cell: a click there toggles the row whose id row_ids() gives at the
    // same index.
    EXPECT_EQ(ticked(), std::vector<std::string>{row_ids()[1]});
    EXPECT_EQ(rows()[1][0], "☑");
    // One of three rows is ticked, hence the mixed sign.
    EXPECT_EQ(heading(), "◩");
    EXPECT_EQ(to_utf8(review.count_label()->text()), "已选择 1 个订单");
    EXPECT_TRUE(review.delete_button()->isEnabled());
    // Column 3 is checked rather than the tick cell, to show that the highlight reaches the other
    // cells of a ticked row.
    EXPECT_EQ(review.table_model()->index(1, 3).data(Qt::BackgroundRole).value<QBrush>().color(),
              QColor(QString::fromUtf8("#DBEAFE")));

    press_key(review.table(), Qt::Key_Up);
    press_key(review.table(), Qt::Key_Up);  // stops at the first row
    EXPECT_EQ(review.table()->focused_row(), 0);
    // Row 0 joins row 1, which is already ticked. From row 0 the three Down presses go to 1, then
    // 2, and the last one stays at 2. Space there ticks the third row, so the heading becomes ☑.
    press_key(review.table(), Qt::Key_Space);
    press_key(review.table(), Qt::Key_Down);
    press_key(review.table(), Qt::Key_Down);
    press_key(review.table(), Qt::Key_Down);
    EXPECT_EQ(review.table()->focused_row(), 2);
    press_key(review.table(), Qt::Key_Space);
    EXPECT_EQ(heading(), "☑");

    // A heading click unticks all (every row was ticked) and keeps the keys in the table.
    review.sync_button()->setFocus();
    // The focus was put on the sync button first; otherwise the focus check below would pass even
    // if the heading click did not move it. Column 3 shows that a heading other than the tick
    // column's toggles the ticks too.
    click_heading(3);
    EXPECT_EQ(heading(), "☐");
    EXPECT_EQ(rows()[0][0], "☐");
    EXPECT_EQ(review.window()->focusWidget(), review.table());
    EXPECT_FALSE(review.approve_button()->isEnabled());
    // With nothing ticked, the same click works the other way and ticks all three rows.
    click_heading(0);
    EXPECT_EQ(ticked().size(), 3u);
    // Ticking never reads the store.
    EXPECT_EQ(review.reload_count(), reloads);

    // The ticks survive a reload for the rows still listed.
    click_cell(0, 0);
    // The click above unticked row 0, so rows 1 and 2 are ticked. Row 1 is deleted at the service,
    // and its id has to be read while it is still listed.
    const std::string gone = row_ids()[1];
    api().delete_request(gone);
    review.sync_now();
    ASSERT_TRUE(wait_for_rows(2));
    // The former row 2 has moved up to index 1 and kept its tick, so ticks follow the request id
    // and not the position.
    EXPECT_EQ(ticked(), std::vector<std::string>{row_ids()[1]});

    // Return and a double click open the editor of the focused row, or of the row clicked.
    review.table()->focus_row(0);
    press_key(review.table(), Qt::Key_Return);
    ASSERT_NE(review.editor(), nullptr);
    EXPECT_EQ(review.editor()->request().id, row_ids()[0]);
    // The first editor is closed and the events run before the double click, so that the next
    // checks see the editor opened by it.
    review.editor()->close();
    process_events();
    // The focus was on row 0, so getting row 1's request proves that the clicked row counts, not
    // the one focused before.
    double_click_cell(1, 2);
    ASSERT_NE(review.editor(), nullptr);
    EXPECT_EQ(review.editor()->request().id, row_ids()[1]);
    expect_no_message_left();
}

TEST_F(ReviewSectionTest, TheSearchFiltersAsTypedAndTheTotalsFollowTheShownAndTickedRows) {
    open_window();
    wait_for_quiet_engine();
    ReviewView& review = view();
    submit("安徽甲贸易有限公司", "100");
    submit("上海乙科技有限公司", "250.5");
    // Own lines replace the default product, so that a product search can tell this request from
    // the other two.
    submit("安徽丙农业有限公司", "20", json::array({buyer_line("有机蔬菜", "2", "10", "20")}));
    review.sync_now();
    ASSERT_TRUE(wait_for_rows(3));
    wait_for_quiet_engine();
    const int reloads = review.reload_count();
    const auto totals = [&] { return to_utf8(review.totals_label()->text()); };
    // 100 + 250.5 + 20 = 370.50, always written with two decimals.
    EXPECT_EQ(totals(), "共 3 条，合计 ¥370.50    已选 0 条，合计 ¥0.00");

    // The expected buyers are listed in screen order, newest first, because the comparison below
    // is an ordered one.
    struct Case {
        const char* typed;
        std::vector<std::string> buyers;
    };
    const Case cases[] = {
        {"安徽", {"安徽丙农业有限公司", "安徽甲贸易有限公司"}},
        {"250.50", {"上海乙科技有限公司"}},     // the amount as money
        {"蔬菜", {"安徽丙农业有限公司"}},       // a product
        {"安徽 软件", {"安徽甲贸易有限公司"}},  // every word must occur
        {"无此公司", {}},
        {"", {"安徽丙农业有限公司", "上海乙科技有限公司", "安徽甲贸易有限公司"}},
    };
    // Each text replaces the one before, so the cases do not add up. The last, empty one brings
    // the full list back and leaves the search clear for the steps below.
    for (const Case& c : cases) {
        commit_text(review.search_bar()->keyword(), std::string(c.typed));
        std::vector<std::string> buyers;
        for (const auto& row : rows()) buyers.push_back(row[1]);
        EXPECT_EQ(buyers, c.buyers) << c.typed;
    }
    EXPECT_EQ(review.reload_count(), reloads);  // typing never reads the store

    // Ticks count in the totals; a row the search hides loses its tick.
    commit_text(review.search_bar()->keyword(), std::string("安徽"));
    // The shown rows are now 丙 with 20 and 甲 with 100, so both sums are 120.00. Narrowing to 甲
    // drops 丙 from the list and from the ticks, which leaves 100.00 on both sides.
    click_cell(0, 0);
    click_cell(1, 0);
    EXPECT_EQ(totals(), "共 2 条，合计 ¥120.00    已选 2 条，合计 ¥120.00");
    commit_text(review.search_bar()->keyword(), std::string("甲"));
    EXPECT_EQ(totals(), "共 1 条，合计 ¥100.00    已选 1 条，合计 ¥100.00");
    EXPECT_EQ(ticked().size(), 1U);
    EXPECT_EQ(to_utf8(review.count_label()->text()), "已选择 1 个订单");
}

TEST_F(ReviewSectionTest, ChoosingASubjectClearsTheTicksAndStartsASync) {
    // The subject goes into the local store before the window opens, since the test needs a radio
    // button with its name in the filter bar.
    store_.sync_subject_cache({{.id = subject_id_, .name = SUBJECT}});
    submit("甲公司", "10");
    open_window();
    ASSERT_TRUE(wait_for_rows(1));
    wait_for_quiet_engine();
    click_cell(0, 0);
    ASSERT_EQ(ticked().size(), 1u);
    // The baseline for the check that choosing a subject reloads exactly once.
    const int reloads = view().reload_count();

    QRadioButton* subject = nullptr;
    for (QRadioButton* button : view().filter_bar()->findChildren<QRadioButton*>()) {
        if (to_utf8(button->text()) == SUBJECT) subject = button;
    }
    ASSERT_NE(subject, nullptr);
    subject->click();
    // These checks follow the click without any wait: the ticks, the single reload and the saved
    // setting are all done when click() returns. Only the fetch runs in the background and has to
    // be waited for.
    EXPECT_TRUE(ticked().empty());
    EXPECT_EQ(view().reload_count(), reloads + 1);
    EXPECT_EQ(store_.get_setting("review_subject_filter_id"), subject_id_);
    EXPECT_EQ(view().review_subject_filter_id(), subject_id_);
    ASSERT_TRUE(wait_until(
        [&] {
            // The path alone would also match fetches made before the choice, so the query must
            // carry the subject's id.
            for (const json& entry : sandbox_.requests()) {
                if (entry.value("path", "") == PENDING_PATH &&
                    entry.value("query", "").find(subject_id_) != std::string::npos)
                    return true;
            }
            return false;
        },
        "a fetch of the subject's requests"));
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ReviewSectionTest, DeletingAsksFirstAndReportsAPartialFailure) {
    // Submission order fixes the rows: deleted is row 0, refused row 1 and kept row 2.
    const std::string kept = submit("甲公司", "10");
    const json approved_lines = json::array({buyer_line("软件开发服务", "1", "20", "20")});
    const std::string refused = submit("乙公司", "20");
    const std::string deleted = submit("丙公司", "30");
    open_window();
    ASSERT_TRUE(wait_for_rows(3));
    wait_for_quiet_engine();
    ReviewView& review = view();

    // With nothing ticked, a hint appears and no question is asked; the count of one question
    // further down includes this attempt.
    review.delete_ticked();
    EXPECT_EQ(next_message().text, "请先选择一条或多条待审核订单。");

    click_cell(0, 0);
    prompts_.yes_no_answers = {false};
    review.delete_ticked();
    ASSERT_EQ(prompts_.asked.size(), 1u);
    EXPECT_EQ(prompts_.asked[0].title, "确认删除");
    EXPECT_EQ(prompts_.asked[0].text, "确定删除选中的 1 个待审核订单？删除后不会生成开票任务。");
    // After a "no" the service still holds the request as submitted. The tick stays as well, so
    // the next click only adds the second row.
    EXPECT_EQ(service_request(deleted)["status"], "submitted");

    // The second one was approved on another device meanwhile: the service refuses its deletion.
    api().approve_request(
        refused,
        model::ReviewPayload{.buyer_name = "乙公司",
                             .total_amount = "20",
                             .items = approved_lines.get<std::vector<model::InvoiceLine>>()});
    click_cell(1, 0);
    prompts_.yes_no_answers = {true};
    review.delete_ticked();
    // Read before anything is waited for: while the deletion runs, the line names the number of
    // requests and the button is disabled, which keeps a second deletion from starting.
    EXPECT_EQ(status(), "正在删除 2 个待审核订单，请稍候。");
    EXPECT_FALSE(review.delete_button()->isEnabled());
    const ShownMessage failure = next_message();
    EXPECT_EQ(failure.kind, "error");
    EXPECT_EQ(failure.title, "删除失败");
    EXPECT_EQ(failure.text, "已删除 1 个订单，部分删除失败：该申请已处理，不能删除");
    EXPECT_EQ(status(), failure.text);
    EXPECT_EQ(service_request(deleted)["status"], "deleted");
    // Only the row that was really deleted leaves the list. The refused one stays listed and
    // ticked, and the button works again.
    EXPECT_EQ(row_ids(), (std::vector<std::string>{refused, kept}));
    EXPECT_EQ(ticked(), std::vector<std::string>{refused});
    EXPECT_TRUE(review.delete_button()->isEnabled());

    // Refused is now row 0 and still ticked, so the first click unticks it; the second ticks kept.
    // Only kept is deleted, hence the count of 1 in the message.
    click_cell(0, 0);
    click_cell(1, 0);
    prompts_.yes_no_answers = {true};
    review.delete_ticked();
    ASSERT_TRUE(wait_until([&] { return status() == "已删除 1 个待审核订单。"; }, "the deletion"));
    EXPECT_EQ(row_ids(), std::vector<std::string>{refused});
    EXPECT_TRUE(ticked().empty());
    expect_no_message_left();
}

TEST_F(ReviewSectionTest, ApprovalsQueuedWhileTheServiceIsDownGoThroughOnceItIsBack) {
    const std::string first = submit("甲公司", "100.00");
    // The missing amounts can be worked out: 3 × 40 = 120 and 1 × 30 = 30, which together give the
    // total of 150.
    const std::string second = submit("乙公司", "150",
                                      json::array({buyer_line("软件开发服务", "3", "40", ""),
                                                   buyer_line("软件开发服务", "1", "30", "")}));
    // Two lines without amount or price: the total cannot be split between them.
    const std::string unsplittable = submit("丙公司", "150",
                                            json::array({buyer_line("软件开发服务", "3", "", ""),
                                                         buyer_line("软件开发服务", "1", "", "")}));
    open_window();
    ASSERT_TRUE(wait_for_rows(3));
    wait_for_quiet_engine();
    ReviewView& review = view();

    // The fault covers every path, so neither the approvals nor a refresh can get through until it
    // is cleared.
    sandbox_.add_fault({{"kind", "close"}, {"path", "*"}});
    // Ticks all three requests. Two are queued and lose their ticks; the third is refused and
    // keeps its tick, so the user can find it again.
    click_heading(0);
    review.queue_ticked_approvals();
    EXPECT_EQ(status(), "已将 2 个订单加入审核队列，正在同步服务器。");
    const ShownMessage refusal = next_message();
    EXPECT_EQ(refusal.title, "无法审核");
    EXPECT_EQ(refusal.text,
              "以下订单未加入审核队列：\n丙公司：第1行商品「软件开发服务」没有金额，"
              "也无法按数量和单价算出金额，请打开订单补全金额后再审核。");
    EXPECT_EQ(ticked(), std::vector<std::string>{unsplittable});
    // Kept until the end of the test, where the operation ids given at queueing are compared with
    // what was sent.
    const auto queued = store_.queued_approvals(10);
    ASSERT_EQ(queued.size(), 2u);

    // The pass cannot reach the service: the approvals stay queued, shown as failed.
    ASSERT_TRUE(wait_until(
        [&] {
            // Both requests must be marked as failed and the short-lived workers must have ended,
            // so that the drain below comes after their work and not in the middle of it.
            return store_.get_request(first)->local_status == model::REQUEST_SYNC_FAILED &&
                   store_.get_request(second)->local_status == model::REQUEST_SYNC_FAILED &&
                   wiring_->engine()->running_workers().short_lived == 0;
        },
        "the failed sends"));
    app_->process_ui_queue();
    ASSERT_EQ(rows().size(), 3u);
    const ReviewTableModel* model = view().table_model();
    // Looked up by id, so the check does not depend on where the row stands after the reload.
    const int failed_row = model->row_of(first);
    EXPECT_EQ(model->index(failed_row, 1).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(QString::fromUtf8("#DC2626")));
    EXPECT_EQ(to_utf8(model->index(failed_row, 1).data(Qt::ToolTipRole).toString()),
              "审核未能同步到服务器，将在下次同步时重试");
    EXPECT_TRUE(account_state()["tasks"].empty());

    sandbox_.control("POST", "faults/clear", json::object());
    review.sync_now();
    ASSERT_TRUE(wait_for_rows(1));
    EXPECT_EQ(row_ids(), std::vector<std::string>{unsplittable});
    // Counting tasks per request exposes a double send: a repeated approval would give 2.
    // Comparing the whole map also proves that the refused request got no task.
    std::map<std::string, int> tasks_per_request;
    std::map<std::string, std::string> totals;
    const json service_tasks = account_state()["tasks"];
    for (const auto& [id, task] : service_tasks.items()) {
        ++tasks_per_request[task.value("request_id", "")];
        totals[task.value("request_id", "")] = task.value("total_amount", "");
    }
    EXPECT_EQ(tasks_per_request, (std::map<std::string, int>{{first, 1}, {second, 1}}));
    EXPECT_EQ(totals[second], "150");
    // The tasks seen at the service must also arrive in the local store, which may happen later
    // than the rows leaving the list.
    ASSERT_TRUE(wait_until([&] { return store_.list_pending_tasks().size() == 2; }, "the tasks"));
    // The id stored at queueing must appear in an approve call's body, so a retry has to reuse it
    // instead of making a new one. One matching entry in the log is enough.
    for (const model::QueuedApproval& approval : queued) {
        bool sent_with_its_id = false;
        for (const json& entry : sandbox_.requests()) {
            sent_with_its_id |=
                entry.value("path", "") == "/api/client/requests/approve/" &&
                entry.value("body", std::string()).find(approval.local_operation_id) !=
                    std::string::npos;
        }
        EXPECT_TRUE(sent_with_its_id) << approval.request_id;
    }
}

TEST_F(ReviewSectionTest, ADrainReloadsOnceAndShowsItsMessagesInOrder) {
    submit("甲公司", "10");
    open_window();
    ASSERT_TRUE(wait_for_rows(1));
    wait_for_quiet_engine();
    ReviewView& review = view();
    sync::UiQueue& queue = app_->ui_queue();
    // Posts the whole batch before processing once, so each call stands for a single drain however
    // many messages it holds.
    const auto drain = [&](std::vector<sync::UiMessage> messages) {
        for (sync::UiMessage& message : messages) queue.post(message.kind, message.payload);
        app_->process_ui_queue();
    };

    int reloads = review.reload_count();
    std::vector<sync::UiMessage> burst;
    for (int i = 0; i < 50; ++i) {
        // The payloads are empty although one request is listed. The status line further down
        // still counts 1, so the list is not built from these records.
        burst.push_back({UiMessageKind::refreshed_full, std::vector<UiRecord>{}});
        burst.push_back({UiMessageKind::refreshed, std::vector<UiRecord>{}});
    }
    burst.push_back({UiMessageKind::synced, std::string("op-1")});
    drain(burst);
    // 100 refresh messages and one synced message lead to a single reload, and the last message
    // decides the status line.
    EXPECT_EQ(review.reload_count(), reloads + 1);
    EXPECT_EQ(status(), "本地审核已同步到服务器。");

    // The same two kinds in both orders: an error after the refresh stays visible, while a refresh
    // after the error replaces it with the usual count.
    drain({{UiMessageKind::refreshed_full, std::vector<UiRecord>{}},
           {UiMessageKind::error, std::string("同步失败: E")}});
    EXPECT_EQ(status(), "同步失败: E");
    drain({{UiMessageKind::error, std::string("刷新失败: E")},
           {UiMessageKind::refreshed_full, std::vector<UiRecord>{}}});
    EXPECT_EQ(status(), "待审核: 1 条   |   网络空闲时等待中...");
    // Read again because the drains above contained refreshes; the error alone must not add a
    // reload.
    reloads = review.reload_count();
    drain({{UiMessageKind::error, std::string("等待通知异常（会自动重连）: E")}});
    EXPECT_EQ(status(), "等待通知异常（会自动重连）: E");
    EXPECT_EQ(review.reload_count(), reloads);

    // A failed save as a bare text, with no editor waiting: the box over the main window.
    drain({{UiMessageKind::request_save_failed, std::string("x")}});
    const ShownMessage box = next_message();
    EXPECT_EQ((std::vector<std::string>{box.kind, box.title, box.text}),
              (std::vector<std::string>{"error", "保存失败", "x"}));
    EXPECT_EQ(status(), "x");
    // The count travels as text inside a record, not as a number.
    drain({{UiMessageKind::requests_deleted, UiRecord{{"count", "2"}}}});
    EXPECT_EQ(status(), "已删除 2 个待审核订单。");
    expect_no_message_left();
}

TEST_F(ReviewSectionTest, TheStatusBarFollowsAFrozenAndAReturningService) {
    submit("甲公司", "100");
    open_window();
    ASSERT_TRUE(wait_for_rows(1));
    wait_for_quiet_engine();
    // Handles what is still queued, so the label starts from a settled state.
    app_->process_ui_queue();
    const QLabel* state = app_->main_shell()->server_state_label();
    EXPECT_EQ(to_utf8(state->text()), "● 服务器正常");
    const auto has_latin = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) {
            return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                   (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        });
    };

    // Frozen: the pass hangs without an answer; once no answer came for long, the bar says so.
    sandbox_.add_fault({{"kind", "hold"}, {"path", "*"}});
    view().sync_now();
    // The clock may move only once the service really holds a request; before that, the pass might
    // not be waiting for an answer yet.
    ASSERT_TRUE(wait_until([&] { return sandbox_.control("GET", "faults/held").at("held") >= 1; },
                           "the held refresh"));
    // The test moves the clock itself instead of sleeping. One second short of the limit, the
    // service still counts as fine.
    steady_time_ += std::chrono::seconds(SERVER_OK_SECONDS - 1);
    app_->process_ui_queue();
    EXPECT_EQ(to_utf8(state->text()), "● 服务器正常");
    // The two steps add up to 51 seconds whatever the limit is: (limit - 1) + (51 - limit + 1) =
    // 51, the number the label shows.
    steady_time_ += std::chrono::seconds(51 - SERVER_OK_SECONDS + 1);
    app_->process_ui_queue();
    EXPECT_EQ(to_utf8(state->text()), "● 无法连接服务器（51 秒前起） 服务器长时间无响应");

    // It answers again: the bar comes back by itself.
    sandbox_.control("POST", "faults/clear", json::object());
    // No new sync is requested here; releasing the held requests has to be enough.
    ASSERT_TRUE(wait_until([&] { return to_utf8(state->text()) == "● 服务器正常"; },
                           "the answer after the freeze"));

    // Unreachable: the failure reaches the bar in Chinese, the section's line as well.
    sandbox_.add_fault({{"kind", "close"}, {"path", "*"}});
    // Here connections are closed instead of held, so the failure shows without moving the clock.
    view().sync_now();
    ASSERT_TRUE(
        wait_until([&] { return state->text().startsWith(QStringLiteral("● 无法连接服务器（")); },
                   "the failed refresh"));
    // A single Latin letter would mean that raw error text got through to the user. The label's
    // text is printed on failure to show which part it was.
    EXPECT_FALSE(has_latin(state->text())) << to_utf8(state->text());
    const QLabel* notice = app_->main_shell()->background_failure_label();
    EXPECT_FALSE(has_latin(notice->text())) << to_utf8(notice->text());
    EXPECT_NE(status().find("网络连接失败: "), std::string::npos) << status();
    EXPECT_FALSE(has_latin(to_qstring(status()))) << status();

    sandbox_.control("POST", "faults/clear", json::object());
    // Unlike after the freeze, a sync is requested here, as the failed pass has no answer left to
    // wait for.
    view().sync_now();
    ASSERT_TRUE(wait_until([&] { return to_utf8(state->text()) == "● 服务器正常"; },
                           "the answer after the failure"));
}

}  // namespace
}  // namespace kestrova::ui::testing
