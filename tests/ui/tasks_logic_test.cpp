// The tasks section's decisions without a display: layout figures, what the list and the
// official-mail line show, the queue messages, the browser questions and the editors' arithmetic.
#include <gtest/gtest.h>

#include "issuing/auto_invoice_runner.h"
#include "issuing/browser_opening.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "sync/official_email.h"
#include "taxsite/browser_fakes.h"
#include "ui/logic/task_editor.h"
#include "ui/logic/task_messages.h"
#include "ui/logic/task_state.h"
#include "ui/logic/task_sync.h"
#include "ui/logic/tasks_view.h"

namespace kestrova::ui {
namespace {

using model::InvoiceLine;

// Checks the decisions behind the tasks section as plain calls, with values in and values or texts
// out. Most tests need no state; the mail line and the held task work on a real ClientStore in a
// temporary directory, and the browser tests run a real BrowserManager over a fake host, port and
// clock. listed_task() is the common starting point for the list, editor and hold tests.
// Table-driven cases cover the queue messages and the editor's arithmetic, where an empty optional
// means that nothing is to be shown or changed.
TEST(TasksLayout, ToolbarKeysInOrderAndTheLogIsAtLeastTwiceItsCompleteLines) {
    std::vector<std::string> keys;
    for (const ToolbarButton& button : task_toolbar_order()) keys.emplace_back(button.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"open_browser", "start_auto_invoice", "stop",
                                              "sync_tasks"}));
    const TaskTabLayoutMetrics metrics = task_tab_layout_metrics();
    EXPECT_EQ(metrics.task_table_rows, 6);
    EXPECT_EQ(metrics.log_visible_lines, 12);
    EXPECT_EQ(task_log_height_lines(metrics), 12);
    EXPECT_GE(task_log_height_lines(metrics), 2 * metrics.log_min_complete_lines);
    // The larger of two figures wins. For {6, 5, 4} twice the 4 complete lines is 8, more than the
    // 5 visible ones, so the height is 8; with the standard metrics the 12 visible lines are
    // already enough.
    EXPECT_EQ(task_log_height_lines({6, 5, 4}), 8);
}

// The values are uneven on purpose: spaces around the buyer, a quantity with idle zeros and a
// failure text on a pending task. The total agrees with the lines, as 2 × 60.25 plus 1 × 0 is
// 120.50.
model::InvoiceTask listed_task() {
    model::InvoiceTask task;
    task.task_id = "t";
    task.buyer_name = " 购方甲 ";
    task.buyer_email = "a@example.com";
    task.total_amount = "120.50";
    task.status = "pending";
    task.failure_reason = "发票表单填写失败";
    task.items = {InvoiceLine{.product_name = "咨询", .quantity = "2", .unit_price = "60.25"},
                  InvoiceLine{.product_name = "维护", .quantity = "1.000", .unit_price = "0"}};
    return task;
}

TEST(TasksList, CellsOfAWaitingTaskAndOfAHeldOne) {
    // Lines share a cell, joined by " / ". Quantities lose idle zeros, so 1.000 reads 1, while the
    // total keeps two decimals. The buyer's name is trimmed.
    EXPECT_EQ(task_list_cells(listed_task()),
              (std::vector<std::string>{"购方甲", "开票失败：发票表单填写失败", "¥120.50",
                                        "咨询 / 维护", "2 / 1", "60.25 / 0", "a@example.com"}));
    model::InvoiceTask held = listed_task();
    // The failure text is still on this copy, so the cell also shows that a hold goes before a
    // failure.
    held.issue_hold = model::TASK_HOLD_HELD;
    held.issue_hold_invoice_number = "26342000002239653842";
    EXPECT_EQ(task_list_cells(held)[1], "待核实");
    EXPECT_EQ(task_state_view(held).reason,
              "上次开票已提交，可能已开具，请在税局核实（数电发票号码 26342000002239653842）");
    // With no number read from the site, the reason falls back to the general sentence rather than
    // showing empty brackets. Both hold values are treated alike.
    held.issue_hold = model::TASK_HOLD_SUBMITTING;
    held.issue_hold_invoice_number.clear();
    EXPECT_EQ(task_state_view(held).reason, issuing::TASK_HELD_TEXT);

    // A running task counts as waiting because its work is not done yet; a locked one does not.
    model::InvoiceTask running = listed_task();
    running.status = "running";
    EXPECT_TRUE(tasks_still_waiting({running}));
    running.status = "locked";
    EXPECT_FALSE(tasks_still_waiting({running}));
}

TEST(TasksList, TheOfficialMailLineFollowsTheStoreAndTheQueue) {
    test::TempDir dir;
    const store::ClientStore store(dir / "client.db");
    // With the user's own mailbox the line is empty, even though the configuration is enabled.
    store.save_email_config("126", "shop@126.com", "code", "smtp.126.com", "465", true);
    EXPECT_EQ(sync::official_email_status_text(store, OFFICIAL_EMAIL_LINE_UNIT), "");
    // Before the service has reported a figure, the remaining count reads -- and not 0, which
    // would look like a used-up allowance. The queue counts can start at 0, as they come from the
    // store's own rows.
    store.save_email_config("official", "", "", "", "", true);
    EXPECT_EQ(sync::official_email_status_text(store, OFFICIAL_EMAIL_LINE_UNIT),
              "官方代发：剩余 -- 封，待上传 0，上传中 0，待发送 0");
    // The line has two sources: the remaining and waiting-to-send counts are settings, the two
    // upload counts are taken from the queued files.
    store.set_setting("official_email_remaining_count", "48");
    store.set_setting("official_email_pending_delivery_count", "3");
    store.queue_official_pdf_upload("t1", "/pdf/1.pdf", "1.pdf", 10, std::string(64, 'a'), "r1");
    store.queue_official_pdf_upload("t2", "/pdf/2.pdf", "2.pdf", 10, std::string(64, 'b'), "r2");
    // Moves t2 from one count to the other, so of two queued files one is waiting and one
    // uploading.
    store.mark_official_pdf_upload_status("t2", "uploading");
    EXPECT_EQ(sync::official_email_status_text(store, OFFICIAL_EMAIL_LINE_UNIT),
              "官方代发：剩余 48 封，待上传 1，上传中 1，待发送 3");
    EXPECT_EQ(run_log_line("09:41:07", "没有待开票任务"), "[09:41:07] 没有待开票任务");
}

// No handling means that the tasks section leaves the message alone. That differs from a handling
// with an empty log line, where the message is taken but nothing is written.
struct MessageCase {
    const char* name;
    sync::UiMessage message;
    std::optional<TaskMessageHandling> handling;
};

class TaskMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(TaskMessages, LogAndShowAsTheKindSays) {
    const auto handling = tasks_message_handling(GetParam().message);
    // Once both sides agree on having a value, the early return covers the case without one, and
    // the dereferences below it cannot meet an empty optional.
    ASSERT_EQ(handling.has_value(), GetParam().handling.has_value());
    if (!handling) return;
    EXPECT_EQ(handling->refresh_official_line, GetParam().handling->refresh_official_line);
    EXPECT_EQ(handling->log_line, GetParam().handling->log_line);
}

using Kind = sync::UiMessageKind;
// The pulled cases carry count 3 with new_count 2 or 0, which shows that the log goes by the new
// tasks alone and says nothing when there are none. The names become part of the test names, where
// GoogleTest wants unique ones made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TaskMessages,
    ::testing::Values(
        MessageCase{"task_new",
                    {Kind::task_new, sync::UiRecord{{"task_id", "t1"}}},
                    TaskMessageHandling{false, "新任务已从审核同步到本地"}},
        MessageCase{"task_synced",
                    {Kind::task_synced, std::string("t1")},
                    TaskMessageHandling{false, "任务数据已同步到云端: t1"}},
        MessageCase{
            "pulled_new",
            {Kind::waiting_tasks_pulled, sync::UiRecord{{"count", "3"}, {"new_count", "2"}}},
            TaskMessageHandling{false, "已自动同步新开票任务 2 条"}},
        MessageCase{
            "pulled_nothing_new",
            {Kind::waiting_tasks_pulled, sync::UiRecord{{"count", "3"}, {"new_count", "0"}}},
            TaskMessageHandling{false, ""}},
        MessageCase{
            "events", {Kind::task_events_synced, sync::UiRecord{{"count", "1"}}}, std::nullopt},
        MessageCase{
            "official_status", {Kind::official_email_status, {}}, TaskMessageHandling{true, ""}},
        MessageCase{"official_uploaded",
                    {Kind::official_email_uploaded, std::string("t9")},
                    TaskMessageHandling{true, "官方代发PDF已上传并进入邮件发送队列: t9"}},
        MessageCase{"review_only", {Kind::request_saved, std::string("req-1")}, std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ManualTaskSync, TheLineNamesEventsAndCorrectionsOnlyWhenThereWereSome) {
    // The figures are pulled tasks, events and corrections. One non-zero value among the last two
    // brings both into the line, so {2, 3, 0} also names 修正 0 条.
    EXPECT_EQ(manual_task_sync_line({2, 0, 0}), "已从服务器同步 2 条等待开票任务");
    EXPECT_EQ(manual_task_sync_line({2, 3, 0}),
              "已从服务器同步 2 条等待开票任务，任务事件 3 条，修正 0 条");
    EXPECT_EQ(manual_task_sync_line({0, 0, 1}),
              "已从服务器同步 0 条等待开票任务，任务事件 0 条，修正 1 条");
}

// The browser questions, answered from a script, with a computer and port that tests choose.
class BrowserPreflight : public ::testing::Test {
  protected:
    // Stands in for the dialogs: it keeps the messages it was asked to show and answers the
    // old-browser question with force. As force starts out false, a test that sets nothing
    // declines.
    struct Questions final : issuing::BrowserQuestions {
        void browser_unsupported(const std::string& message) override {
            unsupported.push_back(message);
        }
        bool try_old_browser(const std::string& message) override {
            old.push_back(message);
            return force;
        }
        bool force = false;
        std::vector<std::string> unsupported;
        std::vector<std::string> old;
    };

    // The manager shares the host, port and clock with the fixture, so a test can still change
    // them after creating it. Its log goes into the same lines as log. The callback holds this, so
    // the manager must not outlive the fixture.
    taxsite::BrowserManager manager(const std::string& choice = taxsite::BROWSER_EDGE) {
        return taxsite::BrowserManager("https://etax.example.cn/", 9222, std::nullopt, choice,
                                       [this](const std::string& line) { lines.push_back(line); },
                                       {host, port, clock});
    }
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::shared_ptr<test::FakeBrowserHost> host = std::make_shared<test::FakeBrowserHost>();
    std::shared_ptr<test::FakeDebuggingPort> port = std::make_shared<test::FakeDebuggingPort>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    Questions questions;
    std::vector<std::string> lines;
    const issuing::RunLog log = [this](const std::string& line) { lines.push_back(line); };
};

constexpr const char* EDGE_PATH = "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe";

TEST_F(BrowserPreflight, AnOldBrowserTriedByForceIsApprovedOnce) {
    host->os = platform::OsVersion{10, 0, 19045};
    host->files = {EDGE_PATH};
    // Version 109 on this Windows brings the old-browser question; the later tests use 122, which
    // passes without one.
    host->versions[EDGE_PATH] = platform::file_version_from_parts(109, 0, 1518, 140);
    auto edge = manager();
    questions.force = true;
    // The yes is remembered in the manager itself, which is why the same edge object has to be
    // used for the launch below.
    EXPECT_TRUE(issuing::confirm_browser_preflight(edge, questions, log));
    EXPECT_EQ(questions.old, std::vector<std::string>{taxsite::OLD_BROWSER_WARNING_MESSAGE});
    EXPECT_TRUE(logged("浏览器检测：用户选择强制尝试，将继续启动税局浏览器。"));
    // Approved: the launch goes ahead (and finds no port here).
    EXPECT_THROW(edge.open_browser(), taxsite::BrowserManagerError);
    EXPECT_EQ(host->started.size(), 1U);
}

TEST_F(BrowserPreflight, AnOldBrowserDeclinedIsNeverApprovedNorStarted) {
    host->os = platform::OsVersion{10, 0, 19045};
    host->files = {EDGE_PATH};
    host->versions[EDGE_PATH] = platform::file_version_from_parts(109, 0, 1518, 140);
    auto edge = manager();
    // Nothing sets force here, so the question is answered with no, and that comes back as
    // declined, an outcome separate from failed.
    const issuing::BrowserOpenAttempt attempt = issuing::open_tax_browser(edge, questions, log);
    EXPECT_EQ(attempt.outcome, issuing::BrowserOpenAttempt::Outcome::declined);
    EXPECT_TRUE(logged("浏览器检测：用户选择退出自动开票，已停止本次操作。"));
    // Going around the question does not help: without an approval the manager refuses to launch
    // by itself, with an exception of its own type and before anything is started.
    EXPECT_THROW(edge.open_browser(), taxsite::BrowserCompatibilityConfirmationRequired);
    EXPECT_TRUE(host->started.empty());
}

TEST_F(BrowserPreflight, AnUnsupportedBrowserIsShownWithItsMessage) {
    // 6.1 is the version number of Windows 7. No browser file is set up either. This ends with a
    // message and no question, so the user gets no chance to force it.
    host->os = platform::OsVersion{6, 1, 7601};
    auto edge = manager();
    EXPECT_FALSE(issuing::confirm_browser_preflight(edge, questions, log));
    EXPECT_EQ(questions.unsupported,
              std::vector<std::string>{taxsite::UNSUPPORTED_WIN7_BROWSER_MESSAGE});
    EXPECT_TRUE(logged(std::string("浏览器检测：") + taxsite::UNSUPPORTED_WIN7_BROWSER_MESSAGE));
    EXPECT_TRUE(questions.old.empty());
}

TEST_F(BrowserPreflight, AFallbackBrowserChangesTheChoiceAndIsAnnounced) {
    host->os = platform::OsVersion{10, 0, 19045};
    host->files = {EDGE_PATH};
    host->versions[EDGE_PATH] = platform::file_version_from_parts(122, 0, 2365, 92);
    // The tab has to be the invoice page already, since opening counts as successful only when the
    // manager finds that page.
    port->tabs = {{"tab-1", "page", "蓝字发票开具 - 电子税务局",
                   "https://etax.example.cn/invoice-makeout", ""}};
    // The port answers only after a start, so the test cannot pass without the browser really
    // being launched through the host.
    host->on_start = [this] { port->up = true; };
    // Chrome is asked for while only Edge has a file on this host, which is what forces the
    // change.
    auto chrome = manager(taxsite::BROWSER_CHROME);
    const issuing::BrowserOpenAttempt attempt = issuing::open_tax_browser(chrome, questions, log);
    ASSERT_EQ(attempt.outcome, issuing::BrowserOpenAttempt::Outcome::opened) << attempt.error;
    // The second argument is the choice before opening. It is compared with what the manager uses
    // now, so the same manager reports a change against Chrome and, below, none against Edge.
    const issuing::BrowserOpened opened = issuing::browser_opened(chrome, taxsite::BROWSER_CHROME);
    EXPECT_EQ(opened.changed_choice, "edge");
    EXPECT_EQ(opened.fallback_message, "已自动改用 微软 Edge 浏览器。");
    EXPECT_EQ(issuing::browser_opened(chrome, taxsite::BROWSER_EDGE).changed_choice, "");
}

TEST_F(BrowserPreflight, AStartedBrowserShowingAnotherPageFailsWithTheManagersText) {
    host->os = platform::OsVersion{10, 0, 19045};
    host->files = {EDGE_PATH};
    host->versions[EDGE_PATH] = platform::file_version_from_parts(122, 0, 2365, 92);
    port->up = true;
    // The port is up and the site is right, but this is its front page. The failure comes back as
    // an outcome with the text for the user, not as an exception the caller would have to catch.
    port->tabs = {{"tab-1", "page", "国家税务总局电子税务局", "https://etax.example.cn/", ""}};
    auto edge = manager();
    const issuing::BrowserOpenAttempt attempt = issuing::open_tax_browser(edge, questions, log);
    EXPECT_EQ(attempt.outcome, issuing::BrowserOpenAttempt::Outcome::failed);
    EXPECT_EQ(attempt.error,
              "当前选中的浏览器标签页不是蓝字发票开具页面，请手动切到开票页面后重试。");
}

// Only the items are replaced; the status, the total of 120.50 and the failure text of
// listed_task() remain.
model::InvoiceTask editable_task(std::vector<InvoiceLine> items) {
    model::InvoiceTask task = listed_task();
    task.items = std::move(items);
    return task;
}

TEST(TaskEditor, RowsEnterTheTableRecalculatedWithTheirUnit) {
    // A task without items still gets one row to type into, filled with the defaults: unit 项,
    // quantity 1 and zero for price and amount.
    EXPECT_EQ(task_editor_rows(editable_task({})),
              (std::vector<InvoiceLine>{
                  {.unit = "项", .quantity = "1", .unit_price = "0", .amount = "0"}}));
    // The first amount is computed: 3 × 33.3333 is 99.9999, which rounds to 100. In the second row
    // the quantity 0 cannot be divided by, so it becomes 1 and the price follows from the amount,
    // 10 / 1.
    const auto rows = task_editor_rows(editable_task(
        {InvoiceLine{.product_name = "咨询", .unit = "", .quantity = "3", .unit_price = "33.3333"},
         InvoiceLine{.product_name = "维护", .unit = "次", .quantity = "0", .amount = "10"}}));
    EXPECT_EQ(rows[0].unit, "项");
    EXPECT_EQ(rows[0].amount, "100");
    EXPECT_EQ(rows[1].unit, "次");
    EXPECT_EQ(rows[1].quantity, "1");
    EXPECT_EQ(rows[1].unit_price, "10");
    // The task carries a failure text, yet the editor starts from its stored status and not from
    // the state the list shows.
    EXPECT_EQ(task_editor_status(editable_task({})), "pending");
}

// An empty amount means that no row is to change; unit_price is then not looked at.
struct TotalEditCase {
    const char* name;
    std::vector<InvoiceLine> rows;
    std::string total;
    std::optional<std::string> amount;
    std::string unit_price;
};

class TotalEdit : public ::testing::TestWithParam<TotalEditCase> {};

TEST_P(TotalEdit, ASingleRowTakesTheNewTotal) {
    const auto row = row_for_edited_total(GetParam().rows, GetParam().total);
    ASSERT_EQ(row.has_value(), GetParam().amount.has_value());
    if (!row) return;
    EXPECT_EQ(row->amount, *GetParam().amount);
    EXPECT_EQ(row->unit_price, GetParam().unit_price);
}

// In one_row the new total replaces the old price: 51.85 / 160 is 0.3240625, rounded half up at
// six decimals to 0.324063. With two rows there is no telling which should take the difference, so
// neither is changed, and a blank total changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TotalEdit,
    ::testing::Values(
        TotalEditCase{"one_row",
                      {{.product_name = "蔬菜", .quantity = "160", .unit_price = "0.32"}},
                      "51.85",
                      "51.85",
                      "0.324063"},
        TotalEditCase{"empty_total", {{.product_name = "蔬菜"}}, " ", std::nullopt, ""},
        TotalEditCase{
            "two_rows", {{.product_name = "A"}, {.product_name = "B"}}, "10", std::nullopt, ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// One set of typed values feeds both directions: the amount worked out from the price and the
// price worked out from the amount. Each may have no result on its own.
struct ItemTypingCase {
    const char* name;
    std::string quantity, unit_price, amount;
    std::optional<std::string> amount_from_price;
    std::optional<std::string> price_from_amount;
};

class ItemTyping : public ::testing::TestWithParam<ItemTypingCase> {};

TEST_P(ItemTyping, OnlyPositiveInputComputesTheOtherValue) {
    const auto& c = GetParam();
    EXPECT_EQ(amount_for_price(c.quantity, c.unit_price), c.amount_from_price);
    EXPECT_EQ(unit_price_for_amount(c.quantity, c.amount), c.price_from_amount);
}

// The half_up_price case goes round without drifting: 160 × 0.324063 is 51.85008, shown as 51.85,
// and that gives 0.324063 again. A quantity that is no number yields no amount, but for the price
// it counts as 1, so 5 stays 5. A negative quantity yields nothing either way.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemTyping,
    ::testing::Values(
        ItemTypingCase{"both_directions", "3", "33.3333", "100", "100", "33.333333"},
        ItemTypingCase{"half_up_price", "160", "0.324063", "51.85", "51.85", "0.324063"},
        ItemTypingCase{"quantity_not_a_number", "abc", "5", "5", std::nullopt, "5"},
        ItemTypingCase{"zero_price_and_amount", "2", "0", "0", std::nullopt, std::nullopt},
        ItemTypingCase{"negative_quantity", "-1", "5", "-5", std::nullopt, std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(TaskEditor, TheItemEditorSavesByItsLastSource) {
    // The values disagree on purpose, as 3 × 10 is 30 and not 31. Whichever field was edited last
    // is kept and the other recomputed: by price the amount becomes 30, by amount the price
    // becomes 31 / 3, or 10.333333.
    const InvoiceLine typed{
        .product_name = "咨询", .quantity = "3", .unit_price = "10", .amount = "31"};
    EXPECT_EQ(recalculated_item(typed, AmountSource::price).amount, "30");
    EXPECT_EQ(recalculated_item(typed, AmountSource::amount).unit_price, "10.333333");
    // The sum does not trust the typed 31: the first row counts as 3 × 10 and the second adds its
    // 0.5, which makes 30.5.
    EXPECT_EQ(rows_total({typed, InvoiceLine{.product_name = "维护", .amount = "0.5"}}), "30.5");
    // A row without a product name does not count, and with no row left there is no total at all,
    // rather than 0.
    EXPECT_EQ(rows_total({InvoiceLine{.amount = "3"}}), std::nullopt);
}

TEST(TaskEditor, SavingNormalisesPrefersTheSingleTotalAndChangesTheStatusOnlyWhenChosen) {
    // The total of 88 contradicts the row's 80 below, so the test can tell which of them wins.
    const model::TaskEdit fields{.buyer_name = " 购方乙 ",
                                 .buyer_tax_id = " 9133 ",
                                 .buyer_email = " b@example.com ",
                                 .total_amount = "88",
                                 .note = " 备注 ",
                                 .invoice_subject_name = " 主体A "};
    const auto saved = task_editor_save(
        fields, {{.product_name = " 咨询 ", .quantity = "2", .unit_price = "40", .amount = "80"}},
        "pending", "pending");
    // The result is either a save or a refusal. get_if gives null for the other kind, so the
    // assertion has to come before the first use.
    const auto* save = std::get_if<TaskEditorSave>(&saved);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->fields.buyer_name, "购方乙");
    EXPECT_EQ(save->fields.buyer_tax_id, "9133");
    EXPECT_EQ(save->fields.total_amount, "88");
    EXPECT_EQ(save->fields.invoice_subject_name, "主体A");
    ASSERT_EQ(save->fields.items->size(), 1U);
    EXPECT_EQ(save->fields.items->front().product_name, "咨询");
    // The single row takes the typed total: its amount becomes 88 and its price 88 / 2, which is
    // 44.
    EXPECT_EQ(save->fields.items->front().amount, "88");
    EXPECT_EQ(save->fields.items->front().unit_price, "44");
    // The chosen status equals the previous one, so no change is reported. The next save picks
    // success over pending and does report it.
    EXPECT_FALSE(save->new_status);

    // With two rows the typed 88 cannot be split, so the sum of the rows, 10 + 5.5, replaces it.
    const auto two_rows = task_editor_save(
        fields, {{.product_name = "A", .amount = "10"}, {.product_name = "B", .amount = "5.5"}},
        "success", "pending");
    EXPECT_EQ(std::get<TaskEditorSave>(two_rows).fields.total_amount, "15.5");
    EXPECT_EQ(std::get<TaskEditorSave>(two_rows).new_status, "success");

    // A row whose name is only spaces is dropped despite its amount. That leaves no item, and the
    // save is refused instead of storing an empty task.
    const auto empty =
        task_editor_save(fields, {{.product_name = "  ", .amount = "10"}}, "pending", "pending");
    const auto* refusal = std::get_if<EditorRefusal>(&empty);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->title, "商品明细为空");
    EXPECT_EQ(refusal->text, "请至少保留一条商品明细。");
}

TEST(TaskEditor, AHeldTaskIsCompletedWithATypedNumberOrReleased) {
    test::TempDir dir;
    const store::ClientStore store(dir / "client.db");
    model::InvoiceTask task = listed_task();
    task.buyer_name = "购方甲";
    store.upsert_invoice_task(task);
    store.hold_task("t", "发票开具已提交，可能已开具，请在税局核实：发票文件下载失败", "");
    // Read again after the hold, because the local copy was made before it and would not count as
    // held.
    task = *store.get_task("t");
    const auto view = held_task_view(task);
    ASSERT_TRUE(view);
    // The view shows the general sentence, not the longer reason given to hold_task() above.
    EXPECT_EQ(view->text, issuing::TASK_HELD_TEXT);
    EXPECT_EQ(held_task_view(listed_task()), std::nullopt);

    // A blank number is refused before the store is touched; a typed one is trimmed, so it can go
    // straight into the next call.
    EXPECT_EQ(std::get<EditorRefusal>(found_invoice_number("  ")).title, "缺少发票号码");
    const std::string number = std::get<std::string>(found_invoice_number(" 2634200000223 "));
    EXPECT_EQ(mark_held_task_issued(store, task, number),
              "[购方甲] 已按税局核实结果标记开票成功 #2634200000223");
    // Completing by hand does three things together: it sets success, marks the row as still to be
    // synced and lifts the hold.
    EXPECT_EQ(store.get_task("t")->status, "success");
    EXPECT_EQ(store.get_task("t")->sync_status, "pending_sync");
    EXPECT_FALSE(store.get_task("t")->held());

    // Puts the same row back to pending and holds it again, so that the other way out can be tried
    // on it.
    store.update_task_status("t", "pending");
    store.hold_task("t", "再次提交", "");
    EXPECT_EQ(release_held_task(store, task),
              "[购方甲] 已确认税局未开具，该任务将在下次自动开票时重新开具");
    // The store holds just this task, and finding it among the pending ones shows that the release
    // makes it available to the next run.
    EXPECT_EQ(store.list_pending_tasks().size(), 1U);
}

}  // namespace
}  // namespace kestrova::ui
