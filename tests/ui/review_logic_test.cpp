// The review section's rules without a display: ticks, the listed rows, what its messages ask
// for, the bulk approval against a real store, and the request editor's line arithmetic.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "invoice/line_builder.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "ui/logic/request_editor.h"
#include "ui/logic/review_actions.h"
#include "ui/logic/review_list.h"
#include "ui/logic/review_messages.h"
#include "ui/logic/review_ticks.h"

namespace kestrova::ui {
namespace {

using sync::UiMessage;
using sync::UiMessageKind;
using sync::UiRecord;

model::InvoiceRequest request_of(const nlohmann::json& json) {
    return json.get<model::InvoiceRequest>();
}

using invoice::named_line;

invoice::LineAmounts amounts_of(const InvoiceLine& line) {
    return {line.quantity, line.unit_price, line.amount};
}

TEST(ReviewTicksTest, HeadingFollowsTheTicksAndAClickTicksOrUnticksAll) {
    ReviewTicks ticks;
    EXPECT_STREQ(ticks.heading(), "☐");  // empty table
    ticks.toggle_all();
    EXPECT_STREQ(ticks.heading(), "☐");

    ticks.set_listed({"req-1", "req-2", "req-3"});
    EXPECT_TRUE(ticks.toggle("req-2"));
    EXPECT_STREQ(ticks.heading(), "◩");
    ticks.toggle("req-1");
    ticks.toggle("req-3");
    EXPECT_STREQ(ticks.heading(), "☑");
    ticks.toggle_all();
    EXPECT_STREQ(ticks.heading(), "☐");
    EXPECT_EQ(ticks.count(), 0);

    ticks.toggle("req-3");
    ticks.toggle_all();  // some ticked: a click ticks the rest
    EXPECT_EQ(ticks.ticked_ids(), (std::vector<std::string>{"req-1", "req-2", "req-3"}));
    ticks.toggle("req-2");
    EXPECT_EQ(ticks.ticked_ids(), (std::vector<std::string>{"req-1", "req-3"}));
    EXPECT_FALSE(ticks.toggle("req-9"));
    EXPECT_EQ(ticked_count_text(ticks.count()), "已选择 2 个订单");
}

TEST(ReviewTicksTest, TicksSurviveAReloadForTheRowsStillListed) {
    ReviewTicks ticks;
    ticks.set_listed({"req-1", "req-2", "req-3"});
    ticks.toggle("req-1");
    ticks.toggle("req-3");
    ticks.set_listed({"req-4", "req-3", "req-2"});
    EXPECT_EQ(ticks.ticked_ids(), std::vector<std::string>{"req-3"});
    EXPECT_FALSE(ticks.is_ticked("req-1"));
    ticks.set_listed({"req-1", "req-4", "req-3", "req-2"});  // req-1 back: its tick is not
    EXPECT_EQ(ticks.ticked_ids(), std::vector<std::string>{"req-3"});
    ticks.tick_only({"req-4", "req-gone"});
    EXPECT_EQ(ticks.ticked_ids(), std::vector<std::string>{"req-4"});
}

TEST(ReviewListTest, RowsKeyedByIdWithTheirCellsAndNotes) {
    std::vector<model::InvoiceRequest> requests;
    for (const char* text : {
             R"({"id": "req-2", "buyer": {"name": "测试公司", "email": "a@example.com"},
                 "total_amount": "120.00", "items": [
                 {"product_name": "服务A", "quantity": "2", "unit_price": "50.00"},
                 {"product_name": "服务B", "quantity": "1.0000", "unit_price": "20.00"}]})",
             R"({"buyer": {"name": "无编号"}})",
             R"({"id": "req-1", "buyer": {"name": "测试公司"}, "total_amount": "88"})",
         }) {
        requests.push_back(request_of(nlohmann::json::parse(text)));
    }
    requests[2].local_status = model::REQUEST_SYNC_FAILED;
    const ReviewListing listing = review_listing(requests);
    ASSERT_EQ(listing.ids(), (std::vector<std::string>{"req-2", "req-1"}));
    EXPECT_EQ(listing.requests.count("req-1"), 1u);

    std::vector<std::string> cells;
    for (int column = 0; column < REVIEW_COLUMN_COUNT; ++column) {
        cells.push_back(review_cell_text(listing.rows[0], column, column == 0));
    }
    EXPECT_EQ(cells, (std::vector<std::string>{"☑", "测试公司", "服务A / 服务B", "2 / 1", "50 / 20",
                                               "¥120.00", "a@example.com"}));
    EXPECT_EQ(review_cell_text(listing.rows[1], REVIEW_TICK_COLUMN, false), "☐");
    EXPECT_EQ(review_row_note(listing.rows[0]), "");
    EXPECT_NE(review_row_note(listing.rows[1]), "");
    EXPECT_EQ(review_list_status(2), "待审核: 2 条   |   网络空闲时等待中...");

    EXPECT_EQ(review_row_to_focus(2, 1), 1);   // still listed
    EXPECT_EQ(review_row_to_focus(2, -1), 0);  // gone: the first
    EXPECT_EQ(review_row_to_focus(0, -1), -1);
}

struct MessageCase {
    const char* what;
    UiMessage message;
    ReviewMessageContext context;
    ReviewMessageOutcome expected;
};

ReviewMessageOutcome outcome(bool reload, std::optional<std::string> status,
                             std::string request_id = {}, bool ends_save = false,
                             bool saved = false, ReviewBox box = ReviewBox::none,
                             std::string title = {}, std::string text = {}) {
    ReviewMessageOutcome result;
    result.addressed = true;
    result.reload = reload;
    result.status = std::move(status);
    result.request_id = std::move(request_id);
    result.ends_save = ends_save;
    result.saved = saved;
    result.box = box;
    result.box_title = std::move(title);
    result.box_text = std::move(text);
    return result;
}

TEST(ReviewMessagesTest, WhatEachMessageAsksOfTheSection) {
    const char* mismatch = "服务器返回的数据与本次保存不一致，本地未修改，请稍后重试。";
    ReviewMessageOutcome deleted = outcome(true, "已删除 3 个待审核订单。");
    deleted.ends_deletion = true;
    ReviewMessageOutcome delete_failed =
        outcome(true, "E", {}, false, false, ReviewBox::error, "删除失败", "E");
    delete_failed.ends_deletion = true;
    ReviewMessageOutcome delete_failed_silently = delete_failed;
    delete_failed_silently.status = delete_failed_silently.box_text = "删除失败，请稍后重试。";
    ReviewMessageOutcome error = outcome(false, "同步失败: 网络错误");

    const MessageCase cases[] = {
        {"full fetch", {UiMessageKind::refreshed_full}, {}, outcome(true, std::nullopt)},
        {"long poll",
         {UiMessageKind::refreshed, std::vector<UiRecord>{}},
         {},
         outcome(true, std::nullopt)},
        {"approvals sent",
         {UiMessageKind::synced, "op-1"},
         {},
         outcome(true, "本地审核已同步到服务器。")},
        {"saved",
         {UiMessageKind::request_saved, "req-1"},
         {"req-9"},
         outcome(true, "订单信息成功同步到服务器。", "req-1", true, true, ReviewBox::information,
                 "保存成功", "订单信息成功同步到服务器。")},
        {"approved",
         {UiMessageKind::request_approved, "req-1"},
         {},
         outcome(true, "订单已保存并审核通过。", "req-1", true, true, ReviewBox::information,
                 "保存成功", "订单已保存并审核通过。")},
        {"mismatch",
         {UiMessageKind::request_save_mismatch, "req-1"},
         {},
         outcome(true, mismatch, "req-1", true, false, ReviewBox::error, "保存失败", mismatch)},
        {"save refused",
         {UiMessageKind::request_save_failed,
          UiRecord{{"request_id", "req-1"}, {"message", "该申请当前状态不能保存"}}},
         {"req-9"},
         outcome(true, "该申请当前状态不能保存", "req-1", true, false, ReviewBox::error, "保存失败",
                 "该申请当前状态不能保存")},
        {"save failed without text",
         {UiMessageKind::request_save_failed, UiRecord{}},
         {},
         outcome(true, "服务器未响应,请稍后重试", "", false, false, ReviewBox::error, "保存失败",
                 "服务器未响应,请稍后重试")},
        {"bare text with a save running",
         {UiMessageKind::request_save_failed, "x"},
         {"req-9"},
         outcome(true, "x", "req-9", true, false, ReviewBox::error, "保存失败", "x")},
        {"bare text, no save running",
         {UiMessageKind::request_save_failed, "x"},
         {},
         outcome(true, "x", "", false, false, ReviewBox::error, "保存失败", "x")},
        {"approval failed",
         {UiMessageKind::request_approve_failed, UiRecord{{"request_id", "req-1"}}},
         {},
         outcome(true, "审核失败，请稍后重试。", "req-1", true, false, ReviewBox::error, "保存失败",
                 "审核失败，请稍后重试。")},
        {"approval failed, no save running",
         {UiMessageKind::request_approve_failed, "y"},
         {},
         outcome(true, "y", "", false, false, ReviewBox::error, "审核失败", "y")},
        {"deleted", {UiMessageKind::requests_deleted, UiRecord{{"count", "3"}}}, {}, deleted},
        {"delete failed",
         {UiMessageKind::requests_delete_failed, UiRecord{{"count", "0"}, {"message", "E"}}},
         {},
         delete_failed},
        {"delete failed without text",
         {UiMessageKind::requests_delete_failed, UiRecord{{"count", "1"}}},
         {},
         delete_failed_silently},
        {"error", {UiMessageKind::error, "同步失败: 网络错误"}, {}, error},
        {"error while approvals wait",
         {UiMessageKind::error, "同步失败: 网络错误"},
         {"", true},
         outcome(true, "同步失败: 网络错误")},
        {"notice", {UiMessageKind::toast, UiRecord{}}, {}, {}},
        {"tasks", {UiMessageKind::task_new, UiRecord{}}, {}, {}},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ReviewMessageOutcome got = review_message_outcome(c.message, c.context);
        EXPECT_EQ(got.addressed, c.expected.addressed);
        EXPECT_EQ(got.reload, c.expected.reload);
        EXPECT_EQ(got.status, c.expected.status);
        EXPECT_EQ(got.request_id, c.expected.request_id);
        EXPECT_EQ(got.ends_save, c.expected.ends_save);
        EXPECT_EQ(got.saved, c.expected.saved);
        EXPECT_EQ(got.ends_deletion, c.expected.ends_deletion);
        EXPECT_EQ(got.box, c.expected.box);
        EXPECT_EQ(got.box_title, c.expected.box_title);
        EXPECT_EQ(got.box_text, c.expected.box_text);
    }
}

// A store with three waiting requests: one approvable as it is, one whose two lines have no
// amount and no price (the total cannot be split between them), one approvable only from the
// section's last list (the store no longer has it).
class ReviewApprovalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store_.upsert_pending_requests({
            request_of(nlohmann::json::parse(R"({"id": "req-1", "buyer": {"name": "甲公司"},
                "total_amount": "88.00", "items": [{"product_name": "服务", "quantity": "1",
                "unit_price": "88.00", "amount": ""}]})")),
            request_of(nlohmann::json::parse(R"({"id": "req-2", "buyer": {"name": "乙公司"},
                "total_amount": "150", "items": [{"product_name": "服务A", "quantity": "3"},
                {"product_name": "服务B", "quantity": "1"}]})")),
        });
        remembered_.emplace("req-3", request_of(nlohmann::json::parse(
                                         R"({"id": "req-3", "buyer": {"name": "丙公司"},
                                             "total_amount": "10", "items": []})")));
    }

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    std::unordered_map<std::string, model::InvoiceRequest> remembered_;
};

TEST_F(ReviewApprovalTest, QueuesWhatCanGoOutAndRefusesLinesWithoutAmounts) {
    const ApprovalQueueing result =
        queue_review_approvals(store_, {"req-1", "req-2", "req-3", "req-unknown"}, remembered_);

    EXPECT_EQ(result.queued(), 2);
    EXPECT_EQ(result.refused_ids, std::vector<std::string>{"req-2"});
    ASSERT_EQ(result.refusals.size(), 1u);
    EXPECT_EQ(result.refusals[0].rfind("乙公司：第1行商品「服务A」没有金额", 0), 0u)
        << result.refusals[0];
    const std::vector<model::QueuedApproval> queued = store_.queued_approvals(10);
    ASSERT_EQ(queued.size(), 2u);
    for (const model::QueuedApproval& approval : queued) {
        EXPECT_FALSE(approval.local_operation_id.empty());
        EXPECT_EQ(approval.payload.local_operation_id, approval.local_operation_id);
        EXPECT_EQ(approval.payload.request_id, approval.request_id);
    }
    EXPECT_EQ(result.operation_ids.size(), 2u);
    EXPECT_EQ(store_.get_request("req-1")->local_status, model::REQUEST_APPROVED_LOCAL);
    EXPECT_EQ(store_.get_request("req-1")->items.size(), 1u);
    EXPECT_EQ(store_.get_request("req-2")->local_status, model::REQUEST_SUBMITTED);
    EXPECT_EQ(approvals_queued_status(result.queued()),
              "已将 2 个订单加入审核队列，正在同步服务器。");
    EXPECT_EQ(approval_refusals_text({"a", "b"}), "以下订单未加入审核队列：\na\nb");
}

TEST(ReviewTextsTest, DeletionTexts) {
    EXPECT_EQ(delete_confirmation_text(2),
              "确定删除选中的 2 个待审核订单？删除后不会生成开票任务。");
    EXPECT_EQ(deleting_status(2), "正在删除 2 个待审核订单，请稍候。");
}

TEST(RequestEditorTest, OpeningLinesReadAsQuantityTimesUnitPrice) {
    model::InvoiceRequest request = request_of(nlohmann::json::parse(R"({"id": "req-1",
        "items": [{"product_id": "p-1", "search_keyword": "*服务*A", "product_name": "服务A",
                   "unit": " ", "quantity": "2", "unit_price": "50.00", "amount": "99.00"},
                  {"product_name": "服务B", "unit": "次", "quantity": "3", "unit_price": "0",
                   "amount": "100"}]})"));
    const std::vector<InvoiceLine> lines = editor_opening_lines(request);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(amounts_of(lines[0]), (invoice::LineAmounts{"2", "50", "100"}));
    EXPECT_EQ(lines[0].unit, "项");
    EXPECT_EQ(lines[0].product_id, "p-1");
    EXPECT_EQ(lines[0].search_keyword, "*服务*A");
    EXPECT_EQ(amounts_of(lines[1]), (invoice::LineAmounts{"3", "33.333333", "100"}));
    EXPECT_EQ(editor_line_cells(lines[1]),
              (std::vector<std::string>{"服务B", "", "次", "3", "33.333333", "100"}));

    request.items.clear();
    const std::vector<InvoiceLine> empty = editor_opening_lines(request);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(amounts_of(empty[0]), (invoice::LineAmounts{"1", "0", "0"}));
}

TEST(RequestEditorTest, ATypedTotalRecalculatesOnlyASingleLine) {
    struct Case {
        const char* total;
        bool applies;
        invoice::LineAmounts expected;
    };
    const Case cases[] = {
        {"100", true, {"3", "33.333333", "100"}},
        {"120.005", true, {"3", "40.001667", "120"}},
        {"0", true, {"3", "0", "0"}},
        {"abc", true, {"3", "0", "0"}},
        {"-5", true, {"3", "0", "0"}},
        {" ", false, {"3", "40", "120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        std::vector<InvoiceLine> lines = {named_line("服务", "3", "40", "120")};
        EXPECT_EQ(apply_single_line_total(lines, c.total), c.applies);
        EXPECT_EQ(amounts_of(lines[0]), c.expected);
    }
    std::vector<InvoiceLine> two = {named_line("A", "1", "10", "10"),
                                    named_line("B", "2", "5", "10")};
    EXPECT_FALSE(apply_single_line_total(two, "100"));
    EXPECT_EQ(amounts_of(two[0]), (invoice::LineAmounts{"1", "10", "10"}));
}

TEST(RequestEditorTest, ItemEditorFollowsWhatWasEditedLast) {
    ItemRecalculation recalculation;
    InvoiceLine edited = named_line("服务", "2", "50", "100");
    EXPECT_EQ(recalculation.source(), ItemRecalculation::Source::price);

    edited.amount = "90";
    EXPECT_EQ(recalculation.amount_changed(edited), (invoice::LineAmounts{"2", "45", "90"}));
    EXPECT_EQ(recalculation.source(), ItemRecalculation::Source::amount);
    edited.unit_price = "45";
    edited.quantity = "3";
    EXPECT_EQ(recalculation.quantity_or_price_changed(edited),
              (invoice::LineAmounts{"3", "45", "135"}));
    EXPECT_EQ(recalculation.source(), ItemRecalculation::Source::price);

    // Values that are no positive numbers change nothing, not even what leads.
    edited.amount = "0";
    EXPECT_EQ(recalculation.amount_changed(edited), std::nullopt);
    edited.quantity = "abc";
    EXPECT_EQ(recalculation.quantity_or_price_changed(edited), std::nullopt);
    EXPECT_EQ(recalculation.source(), ItemRecalculation::Source::price);

    const InvoiceLine typed = named_line("服务", "160", "0.32", "51.85");
    EXPECT_EQ(ItemRecalculation::by_price(typed), (invoice::LineAmounts{"160", "0.32", "51.2"}));
    EXPECT_EQ(ItemRecalculation::by_amount(typed),
              (invoice::LineAmounts{"160", "0.324063", "51.85"}));
    EXPECT_EQ(recalculation.by_source(typed), ItemRecalculation::by_price(typed));
}

TEST(RequestEditorTest, LinesTotalCountsNamedLinesOnly) {
    EXPECT_EQ(lines_total({named_line("A", "1", "10", ""), named_line("B", "2", "5", ""),
                           named_line(" ", "1", "9", "")}),
              "20");
    EXPECT_EQ(lines_total({named_line("", "1", "10", "")}), std::nullopt);
}

TEST(RequestEditorTest, SavePayloadNormalisesLinesWithTheTotal) {
    const model::InvoiceRequest request = request_of(nlohmann::json::parse(
        R"({"id": "req-1", "buyer": {"name": "旧公司"}, "total_amount": "10", "note": "旧"})"));
    RequestEditorForm form{" 新公司 ",
                           "TAX",
                           "a@example.com",
                           "138",
                           "999.00",
                           "  新备注 \n",
                           {named_line("A", "3", "40.00", ""), named_line("B", "1", "30.00", "")}};
    invoice::ReviewPayload payload = editor_review_payload(request, form);
    EXPECT_EQ(payload.buyer_name, "新公司");
    EXPECT_EQ(payload.note, "新备注");
    EXPECT_EQ(payload.total_amount, "150");  // two lines: their sum
    EXPECT_FALSE(payload.request_id.has_value());

    form.lines = {named_line("A", "2", "40", "80")};
    form.total_amount = "120.00";
    payload = editor_review_payload(request, form);
    EXPECT_EQ(payload.total_amount, "120");
    EXPECT_EQ(amounts_of(payload.items->at(0)), (invoice::LineAmounts{"2", "60", "120"}));
}

}  // namespace
}  // namespace kestrova::ui
