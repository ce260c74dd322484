#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include "store/client_store.h"
#include "store_test_support.h"

namespace kestrova::store {
namespace {

using model::InvoiceRequest;
using model::ReviewPayload;
using nlohmann::json;
using testing::StoreFixture;

json request_json(const std::string& id, const std::string& subject = "subject-a",
                  const std::string& created_at = "2026-07-01T10:00:00+08:00") {
    return {{"id", id},
            {"buyer", {{"name", "测试购方"}, {"tax_id", "9134"}, {"email", "b@example.com"}}},
            {"items",
             json::array(
                 {{{"product_name", "服务费"}, {"unit_price", "100.00"}, {"amount", "100.00"}}})},
            {"total_amount", "100.00"},
            {"created_at", created_at},
            {"invoice_subject", {{"id", subject}, {"name", "主体"}}},
            {"extra_key", {{"kept", true}}}};
}

InvoiceRequest request(const std::string& id, const std::string& subject = "subject-a",
                       const std::string& created_at = "2026-07-01T10:00:00+08:00") {
    return request_json(id, subject, created_at).get<InvoiceRequest>();
}

ReviewPayload approval(const std::string& buyer_name, const std::string& total = "100.00") {
    return {.buyer_name = buyer_name,
            .buyer_tax_id = "9134",
            .total_amount = total,
            .items = std::vector<model::InvoiceLine>{
                {.product_name = "服务费", .unit_price = total, .amount = total}}};
}

std::string status_of(const ClientStore& store, const std::string& id) {
    const auto found = store.get_request(id);
    return found ? found->local_status : "(none)";
}

TEST(ClientStoreRequests, NewRequestsAreReportedOnceAndPassUnknownKeysThrough) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    auto fresh = store.upsert_pending_requests({request("req-1"), request("req-2")});
    ASSERT_EQ(fresh.size(), 2U);
    EXPECT_EQ(fresh[0].id, "req-1");
    EXPECT_EQ(fresh[0].local_status, "submitted");
    EXPECT_TRUE(store.upsert_pending_requests({request("req-1")}).empty());

    const auto stored = store.get_request("req-1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->buyer.name, "测试购方");
    EXPECT_EQ(stored->invoice_subject_id, "subject-a");
    ASSERT_EQ(stored->items.size(), 1U);
    EXPECT_EQ(stored->local_status, "submitted");
    EXPECT_EQ(stored->source, request_json("req-1"));
    // Non-ASCII text is stored literally.
    SQLite::Database raw = fixture.raw();
    SQLite::Statement query(raw, "SELECT payload_json FROM invoice_requests WHERE id = 'req-1'");
    ASSERT_TRUE(query.executeStep());
    EXPECT_NE(query.getColumn(0).getString().find("测试购方"), std::string::npos);
}

TEST(ClientStoreRequests, RequestWithoutIdFailsTheWholeCall) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    EXPECT_THROW(store.upsert_pending_requests(
                     {request("req-1"), json{{"buyer", "x"}}.get<InvoiceRequest>()}),
                 StoreError);
    EXPECT_THROW(store.upsert_pending_requests({request("req-1"), json(42).get<InvoiceRequest>()}),
                 StoreError);
    EXPECT_FALSE(store.get_request("req-1").has_value());
}

TEST(ClientStoreRequests, MalformedMembersCountAsEmpty) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    const json odd = {{"id", "req-odd"},
                      {"buyer", "not an object"},
                      {"items", {{"a", 1}}},
                      {"invoice_subject", "subject-a"}};
    store.upsert_pending_requests({odd.get<InvoiceRequest>()});
    const auto stored = store.get_request("req-odd");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->buyer.name, "");
    EXPECT_TRUE(stored->items.empty());
    EXPECT_EQ(stored->invoice_subject_id, "");
    EXPECT_EQ(stored->source, odd);
}

// (local state, service copy still pending) -> the row is overwritten only while "submitted".
TEST(ClientStoreRequests, ServiceCopyNeverOverwritesLocalReviewWork) {
    const struct {
        const char* name;
        void (*prepare)(const ClientStore&);
        std::string expected_status;
        std::string expected_total;
        bool reported_new;
    } cases[] = {
        {"submitted", [](const ClientStore&) {}, "submitted", "999.00", false},
        {"approved_local", [](const ClientStore& s) { s.queue_approval("r", approval("x")); },
         "approved_local", "100.00", false},
        {"sync_failed",
         [](const ClientStore& s) {
             s.mark_failed(s.queue_approval("r", approval("x")), "timeout");
         },
         "sync_failed", "100.00", false},
        {"synced", [](const ClientStore& s) { s.mark_request_synced("r"); }, "synced", "100.00",
         false},
    };
    for (const auto& c : cases) {
        StoreFixture fixture;
        const ClientStore& store = fixture.store();
        store.upsert_pending_requests({request("r")});
        c.prepare(store);
        InvoiceRequest copy = request("r");
        copy.total_amount = "999.00";
        EXPECT_EQ(store.upsert_pending_requests({copy}).empty(), !c.reported_new) << c.name;
        const auto stored = store.get_request("r");
        ASSERT_TRUE(stored.has_value()) << c.name;
        EXPECT_EQ(stored->local_status, c.expected_status) << c.name;
        EXPECT_EQ(stored->total_amount, c.expected_total) << c.name;
    }
}

TEST(ClientStoreRequests, ApprovingTwiceKeepsOneEntryUnderTheFirstOperationId) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_pending_requests({request("req-1")});
    const std::string first = store.queue_approval("req-1", approval("测试购方"));
    const std::string second = store.queue_approval("req-1", approval("修改购方"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 36U);
    auto queued = store.queued_approvals();
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued[0].payload.buyer_name, "修改购方");
    EXPECT_EQ(queued[0].payload.local_operation_id, first);
    EXPECT_EQ(queued[0].payload.request_id, "req-1");
    EXPECT_EQ(queued[0].local_operation_id, first);
    EXPECT_EQ(queued[0].request_id, "req-1");
    EXPECT_EQ(queued[0].attempts, 0);
    EXPECT_EQ(status_of(store, "req-1"), "approved_local");

    store.update_queued_approval_payload("req-1", approval("修改购方", "120.00"));
    queued = store.queued_approvals();
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued[0].local_operation_id, first);
    EXPECT_EQ(queued[0].payload.total_amount, "120.00");
    EXPECT_EQ(queued[0].payload.items->at(0).unit_price, "120.00");

    store.mark_failed(first, std::string(3000, 'e'));
    EXPECT_EQ(status_of(store, "req-1"), "sync_failed");
    queued = store.queued_approvals();
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_EQ(queued[0].attempts, 1);
    // Approving again after a failure reuses the entry and keeps its attempts.
    EXPECT_EQ(store.queue_approval("req-1", approval("再改")), first);
    EXPECT_EQ(store.queued_approvals()[0].attempts, 1);

    store.mark_synced(first);
    EXPECT_TRUE(store.queued_approvals().empty());
    EXPECT_EQ(status_of(store, "req-1"), "synced");
    EXPECT_TRUE(store.list_requests().empty());
    // Unknown operation ids change nothing; an approval after the send is a new entry.
    store.mark_failed("no-such-op", "x");
    store.update_queued_approval_payload("req-1", approval("ignored"));
    EXPECT_TRUE(store.queued_approvals().empty());

    SQLite::Database raw = fixture.raw();
    SQLite::Statement error(raw, "SELECT length(last_error), status FROM approval_queue");
    ASSERT_TRUE(error.executeStep());
    EXPECT_EQ(error.getColumn(0).getInt(), 0);
    EXPECT_EQ(error.getColumn(1).getString(), "synced");
}

TEST(ClientStoreRequests, EditsApplyUntilTheRequestIsHandled) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_pending_requests({request("req-1")});
    InvoiceRequest edited = request("req-1");
    edited.total_amount = "110.00";
    store.update_request_payload("req-1", edited);
    EXPECT_EQ(store.get_request("req-1")->total_amount, "110.00");
    const std::string op = store.queue_approval("req-1", approval("测试购方"));
    edited.total_amount = "120.00";
    store.update_request_payload("req-1", edited);
    EXPECT_EQ(store.get_request("req-1")->total_amount, "120.00");
    store.mark_synced(op);
    edited.total_amount = "130.00";
    store.update_request_payload("req-1", edited);
    EXPECT_EQ(store.get_request("req-1")->total_amount, "120.00");
    store.update_request_payload("missing", edited);
    EXPECT_FALSE(store.get_request("missing").has_value());
}

TEST(ClientStoreRequests, ListsBySubjectNewestSubmissionFirst) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_pending_requests({request("ten", "subject-a", "2026-07-01T10:00:00+08:00"),
                                   request("eleven", "subject-b", "2026-07-01T11:00:00+08:00")});
    const auto all = store.list_requests();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0].id, "eleven");
    EXPECT_EQ(all[1].id, "ten");
    ASSERT_EQ(store.list_requests("subject-a").size(), 1U);
    EXPECT_EQ(store.list_requests("subject-a")[0].id, "ten");
    EXPECT_TRUE(store.list_requests("subject-c").empty());
}

// A list holds what it shows, not a copy of every stored record: the typed members (as the whole
// record reads them) and the local state, without the service's object.
TEST(ClientStoreRequests, ListedRequestsCarryTheirFieldsWithoutTheWholeRecord) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_pending_requests({request("req-1"), request("req-2")});
    store.queue_approval("req-2", approval("购方二"));
    const auto listed = store.list_requests();
    ASSERT_EQ(listed.size(), 2U);
    for (const InvoiceRequest& entry : listed) {
        const auto whole = store.get_request(entry.id);
        ASSERT_TRUE(whole.has_value()) << entry.id;
        EXPECT_TRUE(model::same_request_fields(entry, *whole)) << entry.id;
        EXPECT_EQ(entry.local_status, whole->local_status) << entry.id;
        EXPECT_TRUE(entry.source.empty()) << entry.id;
        EXPECT_TRUE(whole->source.contains("extra_key")) << entry.id;
        ASSERT_EQ(entry.items.size(), 1U) << entry.id;
    }
    EXPECT_EQ(status_of(store, "req-2"), "approved_local");
}

TEST(ClientStoreRequests, HidingMissingRequestsSparesQueuedApprovalsAndOtherSubjects) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_pending_requests(
        {request("still-pending", "subject-a"), request("web-approved", "subject-a"),
         request("other-subject", "subject-b"), request("approved-here", "subject-a")});
    store.queue_approval("approved-here", approval("x"));
    EXPECT_EQ(store.mark_missing_pending_requests_synced({"still-pending"}, "subject-a"), 1);
    EXPECT_EQ(status_of(store, "web-approved"), "synced");
    EXPECT_EQ(status_of(store, "still-pending"), "submitted");
    EXPECT_EQ(status_of(store, "other-subject"), "submitted");
    EXPECT_EQ(status_of(store, "approved-here"), "approved_local");
    EXPECT_EQ(store.mark_missing_pending_requests_synced({}, ""), 2);
    EXPECT_EQ(status_of(store, "approved-here"), "approved_local");
    EXPECT_EQ(store.mark_missing_pending_requests_synced({}, ""), 0);
    // Received again as pending, a hidden request stays hidden and is not new.
    EXPECT_TRUE(store.upsert_pending_requests({request("web-approved")}).empty());
    EXPECT_EQ(status_of(store, "web-approved"), "synced");
}

// An edit keeps every member of the service's record that the edit does not touch.
TEST(ClientStoreRequests, EditedRecordKeepsTheServicesOtherMembers) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_pending_requests({request("req-1")});
    InvoiceRequest edited = *store.get_request("req-1");
    edited.buyer.name = "改名购方";
    store.update_request_payload("req-1", edited);
    const InvoiceRequest stored = *store.get_request("req-1");
    EXPECT_EQ(stored.buyer.name, "改名购方");
    json expected = request_json("req-1");
    expected["buyer"]["name"] = "改名购方";
    EXPECT_EQ(stored.source, expected);
}

// Six approvals the service keeps refusing, then a seventh: each pass takes five, and a failed
// entry goes behind the others, so every approval gets its turn (none waits for ever).
TEST(ClientStoreRequests, AFailingApprovalMovesBehindTheOthers) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    std::vector<InvoiceRequest> requests;
    for (int i = 0; i < 7; ++i) requests.push_back(request("req-" + std::to_string(i)));
    store.upsert_pending_requests(requests);
    for (int i = 0; i < 6; ++i) store.queue_approval("req-" + std::to_string(i), approval("x"));
    std::set<std::string> sent;
    for (int pass = 0; pass < 2; ++pass) {
        const auto batch = store.queued_approvals();
        ASSERT_EQ(batch.size(), 5U);
        for (const auto& approval : batch) {
            sent.insert(approval.request_id);
            store.mark_failed(approval.local_operation_id, "拒绝");
        }
    }
    EXPECT_EQ(sent.size(), 6U);
    // A new approval joins the round: it is sent once every entry tried before it was retried.
    const std::string late = store.queue_approval("req-6", approval("y"));
    std::vector<std::string> order;
    for (const auto& approval : store.queued_approvals()) order.push_back(approval.request_id);
    EXPECT_EQ(order, (std::vector<std::string>{"req-4", "req-5", "req-0", "req-1", "req-2"}));
    for (const auto& approval : store.queued_approvals())
        store.mark_failed(approval.local_operation_id, "拒绝");
    order.clear();
    for (const auto& approval : store.queued_approvals()) order.push_back(approval.request_id);
    EXPECT_EQ(order, (std::vector<std::string>{"req-3", "req-6", "req-4", "req-5", "req-0"}));
    EXPECT_EQ(store.queued_approvals(100).size(), 7U);
    EXPECT_FALSE(late.empty());
}

}  // namespace
}  // namespace kestrova::store
