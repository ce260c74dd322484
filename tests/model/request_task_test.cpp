#include <gtest/gtest.h>

#include "model/invoice_request.h"
#include "model/invoice_task.h"
#include "model/review_payload.h"

namespace kestrova::model {
namespace {

using nlohmann::json;

TEST(InvoiceRequestRecord, SubjectIdIsItsIdElseItsPublicId) {
    const struct {
        json request;
        std::string expected;
    } cases[] = {
        {{{"invoice_subject", {{"id", " subj-1 "}, {"public_id", "pub-1"}}}}, "subj-1"},
        {{{"invoice_subject", {{"public_id", "pub-1"}}}}, "pub-1"},
        {{{"invoice_subject", {{"id", ""}, {"public_id", "pub-2"}}}}, "pub-2"},
        {{{"invoice_subject", {{"id", 42}}}}, "42"},
        {{{"invoice_subject", "subj-1"}}, ""},
        {{{"invoice_subject", nullptr}}, ""},
        {json::object(), ""},
        {json::array(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.request.get<InvoiceRequest>().invoice_subject_id, c.expected)
            << c.request.dump();
}

TEST(InvoiceRequestRecord, ReadsTrimmedMembersAndKeepsTheWholeObject) {
    const json sent = {{"id", " req-1 "},
                       {"buyer", {{"name", " 购方 "}, {"email", "b@x.cn"}}},
                       {"items", json::array({{{"product_name", " 服务 "}}, "not a line"})},
                       {"total_amount", 88.8},
                       {"account", {{"username", "demo"}}},
                       {"invoice_subject", {{"id", "s1"}, {"name", "主体"}}},
                       {"unknown", {{"kept", true}}}};
    const InvoiceRequest request = sent.get<InvoiceRequest>();
    EXPECT_EQ(request.id, "req-1");
    EXPECT_EQ(request.buyer, (Buyer{.name = "购方", .email = "b@x.cn"}));
    ASSERT_EQ(request.items.size(), 1U);
    EXPECT_EQ(request.items[0].product_name, " 服务 ");  // lines as sent
    EXPECT_EQ(request.total_amount, "88.8");
    EXPECT_EQ(request.account_username, "demo");
    EXPECT_EQ(request.invoice_subject_name, "主体");
    // Unchanged, it writes back exactly what was received.
    EXPECT_EQ(json(request), sent);

    // A buyer that is no object reads as empty and stays as sent until a member is edited.
    const json odd = {{"id", "r"}, {"buyer", "someone"}};
    InvoiceRequest edited = odd.get<InvoiceRequest>();
    EXPECT_EQ(edited.buyer, Buyer{});
    EXPECT_EQ(json(edited), odd);
    edited.buyer.name = "新购方";
    EXPECT_EQ(json(edited)["buyer"], (json{{"name", "新购方"}}));
}

// Edited members are written over the source; everything else of it stays, and the store's
// local status is never part of the record.
TEST(InvoiceRequestRecord, EditsAreWrittenOverTheSource) {
    const json sent = {{"id", "req-1"},
                       {"buyer", {{"name", "购方"}, {"phone", "138"}}},
                       {"invoice_subject", {{"public_id", "s1"}}},
                       {"items", json::array()},
                       {"extra", 1}};
    InvoiceRequest request = sent.get<InvoiceRequest>();
    request.local_status = "approved_local";
    request.total_amount = "120.00";
    request.buyer.name = "改名";
    request.invoice_subject_id = "s2";
    request.items = {InvoiceLine{.product_name = "服务", .amount = "120.00"}};
    const json written = request;
    EXPECT_EQ(written["total_amount"], "120.00");
    EXPECT_EQ(written["buyer"], (json{{"name", "改名"}, {"phone", "138"}}));
    EXPECT_EQ(written["invoice_subject"], (json{{"id", "s2"}, {"public_id", "s1"}}));
    EXPECT_EQ(written["items"][0]["amount"], "120.00");
    EXPECT_EQ(written["extra"], 1);
    EXPECT_FALSE(written.contains("local_status"));
    EXPECT_TRUE(same_request_fields(written.get<InvoiceRequest>(), request));
}

TEST(InvoiceTaskRecord, ReadsTheServicesFormAndWritesItBack) {
    const json sent = {{"task_id", " t-1 "},
                       {"status", "success"},
                       {"buyer_name", " 购方 "},
                       {"items", json::array({{{"product_name", "服务"}, {"quantity", 2}}})},
                       {"invoice_subject",
                        {{"public_id", "s1"},
                         {"name", "主体"},
                         {"bank_name", "现金"},
                         {"bank_account", "0"},
                         {"bank_info_preset", "1"}}},
                       {"local_path", "D:\\pdf\\a.pdf"},
                       {"finished_at", nullptr}};
    const InvoiceTask task = sent.get<InvoiceTask>();
    EXPECT_EQ(task.task_id, "t-1");
    EXPECT_EQ(task.buyer_name, " 购方 ");  // task texts as the service wrote them
    EXPECT_EQ(task.invoice_subject_id, "s1");
    EXPECT_EQ(task.invoice_subject_bank_name, "现金");
    EXPECT_EQ(task.invoice_subject_bank_account, "0");
    EXPECT_TRUE(task.invoice_subject_bank_info_preset);
    EXPECT_EQ(task.local_pdf_path, "D:\\pdf\\a.pdf");
    EXPECT_EQ(task.finished_at, "");
    ASSERT_EQ(task.items.size(), 1U);
    EXPECT_EQ(task.items[0].quantity, "2");
    EXPECT_EQ(json::object({{"local_pdf_path", "new"}, {"local_path", "old"}})
                  .get<InvoiceTask>()
                  .local_pdf_path,
              "new");

    InvoiceTask local = task;
    local.sync_status = "pending_sync";
    EXPECT_EQ(json(local).get<InvoiceTask>(), local);
    EXPECT_EQ(json("no task").get<InvoiceTask>(), InvoiceTask{});
}

// A task's item that is not a record stays in its place as a malformed line and is written back
// as null, so that it survives a round trip; a request drops it.
TEST(InvoiceTaskRecord, ItemsThatAreNotRecordsKeepTheirPlace) {
    const json source = {
        {"task_id", "t-1"},
        {"items", json::array({{{"product_name", "服务"}}, "第二行", 3, nullptr})}};
    const auto task = source.get<InvoiceTask>();
    ASSERT_EQ(task.items.size(), 4U);
    EXPECT_EQ(task.items[0].product_name, "服务");
    EXPECT_FALSE(task.items[0].malformed);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(task.items[i].malformed) << i;
    const json written = task;
    EXPECT_EQ(written["items"][1], nullptr);
    EXPECT_EQ(written.get<InvoiceTask>().items, task.items);
    EXPECT_TRUE((json{{"task_id", "t-2"}}.get<InvoiceTask>().items.empty()));
    EXPECT_EQ(invoice_lines_from_json(source["items"]).size(), 1U);
}

TEST(TaskEventFeedRecord, EventsAndTheCursorAsSent) {
    const TaskEventFeed feed = json{
        {"events",
         json::array(
             {{{"task_id", " t1 "}, {"status", " success "}, {"invoice_number", "INV"}}, "junk"})},
        {"latest_event_id", "1-0"},
        {"need_reconcile", "true"}}.get<TaskEventFeed>();
    ASSERT_EQ(feed.events.size(), 1U);
    EXPECT_EQ(feed.events[0],
              (TaskEvent{.task_id = "t1", .status = "success", .invoice_number = "INV"}));
    EXPECT_EQ(feed.latest_event_id, "1-0");
    EXPECT_TRUE(feed.need_reconcile);
    EXPECT_EQ(json::object().get<TaskEventFeed>(), TaskEventFeed{});
}

TEST(ReviewPayloadRecord, AbsentMembersStayOutAndTheOrderIsTheServicesOne) {
    const ReviewPayload payload{.buyer_name = "购方",
                                .total_amount = "88.00",
                                .items = std::vector<InvoiceLine>{},
                                .request_id = "req-1"};
    EXPECT_EQ(nlohmann::ordered_json(payload).dump(),
              R"({"buyer_name":"购方","total_amount":"88.00","items":[],"request_id":"req-1"})");
    EXPECT_EQ(json(payload).get<ReviewPayload>(), payload);
    // A payload stored by an older client: numbers read as text, a non-list of items as absent.
    const ReviewPayload old =
        json{{"total_amount", 88}, {"items", "none"}, {"note", ""}}.get<ReviewPayload>();
    EXPECT_EQ(old, (ReviewPayload{.total_amount = "88", .note = ""}));
    EXPECT_EQ(json(ReviewPayload{}), json::object());
}

}  // namespace
}  // namespace kestrova::model
