// Deliveries of issued invoices: recorded with the success mark, claimed once, retried when due,
// picked up again after a client that ended mid-send, settled from the official upload queue.
#include <gtest/gtest.h>

#include "store/client_store.h"
#include "store_test_support.h"

namespace kestrova::store {
namespace {

using model::DeliveryChannel;
using model::DeliveryPurpose;
using model::DeliveryState;
using model::InvoiceDelivery;
using model::NewDelivery;
using testing::StoreFixture;

// All three times use one format and one offset and ascend: T1 is ten minutes after T0 and T2 a
// full hour after it. The tests pass them in as "now", so no result depends on the real clock.
constexpr const char* T0 = "2026-07-01T08:00:00+00:00";
constexpr const char* T1 = "2026-07-01T08:10:00+00:00";
constexpr const char* T2 = "2026-07-01T09:00:00+00:00";

// Every test starts from a fresh StoreFixture holding one pending task "t", which the deliveries
// built by to_buyer refer to. A test that needs another task has to change the id itself.
class DeliveryStoreTest : public ::testing::Test, public StoreFixture {
  protected:
    void SetUp() override {
        model::InvoiceTask task;
        task.task_id = "t";
        task.status = "pending";
        task.buyer_name = "购方甲";
        task.buyer_tax_id = "91340100MA2XXXXXX1";
        task.buyer_email = "buyer@example.com";
        task.total_amount = "100.00";
        task.created_at = T0;
        store().upsert_invoice_task(task);
    }

    static NewDelivery to_buyer(DeliveryChannel channel = DeliveryChannel::own_mailbox,
                                DeliveryPurpose purpose = DeliveryPurpose::issue,
                                const std::string& recipient = " buyer@example.com ") {
        return {"t", recipient, channel, purpose, "/pdf/t.pdf"};
    }

    // Throws instead of using ASSERT_EQ, because GoogleTest's fatal assertions work only in
    // functions that return void. GoogleTest reports the exception as a failure of the running
    // test.
    InvoiceDelivery only_delivery() const {
        const auto all = store().list_task_deliveries("t");
        if (all.size() != 1) throw std::runtime_error("not exactly one delivery");
        return all.front();
    }
};

TEST_F(DeliveryStoreTest, TheSuccessMarkRecordsOneWaitingDeliveryAndAResendAnother) {
    store().mark_task_success("t", "2634", "/pdf/t.pdf", to_buyer());
    // The hand-off repeated (a second run over the same task) makes no second delivery.
    store().create_delivery(to_buyer());

    const InvoiceDelivery first = only_delivery();
    EXPECT_EQ(store().get_task("t")->status, "success");
    EXPECT_EQ(first.recipient, "buyer@example.com");
    EXPECT_EQ(first.state, DeliveryState::waiting);
    EXPECT_EQ(first.channel, DeliveryChannel::own_mailbox);
    EXPECT_EQ(first.pdf_path, "/pdf/t.pdf");
    EXPECT_EQ(first.attempts, 0);
    EXPECT_EQ(first.message_id.size(), 32u);

    // Purpose and recipient both differ from the first delivery, so this is a new row with its own
    // message id, not a repeat. The list that follows puts the newest delivery first.
    const std::int64_t resend = store().create_delivery(
        to_buyer(DeliveryChannel::own_mailbox, DeliveryPurpose::resend_changed, "new@example.com"));
    const auto all = store().list_task_deliveries("t");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.front().id, resend);
    EXPECT_NE(all.front().message_id, first.message_id);
    // The result is a map keyed by task id, holding the newest delivery of each task. An id
    // without deliveries has no key at all, so callers must look it up before using at().
    EXPECT_EQ(store().latest_deliveries({"t", "unknown"}).at("t").recipient, "new@example.com");
    EXPECT_EQ(store().latest_deliveries({"t", "unknown"}).count("unknown"), 0u);
}

TEST_F(DeliveryStoreTest, ASuccessMarkOfAnUnknownTaskRecordsNoDelivery) {
    NewDelivery stray = to_buyer();
    stray.task_id = "nobody";
    // No task row matches this id, so the mark changes nothing. The delivery handed in with it
    // must not be stored either, or it would point to a task that does not exist.
    store().mark_task_success("nobody", "1", "/pdf/x.pdf", stray);
    EXPECT_TRUE(store().list_task_deliveries("nobody").empty());
}

TEST_F(DeliveryStoreTest, ADeliveryIsClaimedOnceAndRetriedOnlyWhenDue) {
    const std::int64_t id = store().create_delivery(to_buyer());
    // A new delivery is due from the start, without any retry time having been set. Claiming it
    // moves it to sending, which removes it from the due list and makes a second claim return
    // false.
    ASSERT_EQ(store().list_due_deliveries(T0, 10).size(), 1u);

    ASSERT_TRUE(store().claim_delivery(id, T0));
    EXPECT_FALSE(store().claim_delivery(id, T0)) << "a second sender must not take it";
    EXPECT_TRUE(store().list_due_deliveries(T0, 10).empty());
    EXPECT_EQ(store().get_delivery(id)->state, DeliveryState::sending);

    // The third argument is the time from which the delivery may be tried again, here T1. The
    // delivery leaves the sending state, so a later claim can succeed.
    store().mark_delivery_retry(id, "451 try later", T1, T0);
    struct Case {
        const char* now;
        std::size_t due;
    };
    // The bound is inclusive: one microsecond before T1 nothing is due, at exactly T1 the delivery
    // is, and it stays due at T2 because nobody has claimed it.
    for (const Case& c :
         {Case{T0, 0}, Case{"2026-07-01T08:09:59.999999+00:00", 0}, Case{T1, 1}, Case{T2, 1}}) {
        EXPECT_EQ(store().list_due_deliveries(c.now, 10).size(), c.due) << c.now;
    }
    // A limit of zero yields an empty list even though one delivery is due at T2.
    EXPECT_TRUE(store().list_due_deliveries(T2, 0).empty());

    ASSERT_TRUE(store().claim_delivery(id, T2));
    store().mark_delivery_sent(id, "250 OK", T2);
    const InvoiceDelivery sent = *store().get_delivery(id);
    EXPECT_EQ(sent.state, DeliveryState::sent);
    // Two successful claims, at T0 and T2, make two attempts. The refused claim between them is
    // not counted.
    EXPECT_EQ(sent.attempts, 2);
    EXPECT_EQ(sent.last_attempt_at, T2);
    EXPECT_EQ(sent.sent_at, T2);
    EXPECT_EQ(sent.last_reply, "250 OK");
    EXPECT_EQ(sent.failing_since, "");
    EXPECT_FALSE(store().claim_delivery(id, T2));
}

TEST_F(DeliveryStoreTest, AFailedDeliveryIsNeverTakenAgainByItself) {
    const std::int64_t id = store().create_delivery(to_buyer());
    ASSERT_TRUE(store().claim_delivery(id, T0));
    // Unlike a retry, this state has no due time: even an hour later the delivery is neither
    // listed nor claimable. The reason and the server's reply are separate arguments, and the
    // reason is what failure_reason returns.
    store().mark_delivery_failed(id, "邮箱认证失败", "535 auth failed");
    EXPECT_TRUE(store().list_due_deliveries(T2, 10).empty());
    EXPECT_FALSE(store().claim_delivery(id, T2));
    EXPECT_EQ(store().get_delivery(id)->failure_reason, "邮箱认证失败");
}

TEST_F(DeliveryStoreTest, SendsLeftByAnEndedClientWaitAgainWithTheSameMessageId) {
    const std::int64_t own = store().create_delivery(to_buyer());
    const std::int64_t unreserved = store().create_delivery(
        to_buyer(DeliveryChannel::official, DeliveryPurpose::resend_original));
    const std::int64_t reserved = store().create_delivery(
        to_buyer(DeliveryChannel::official, DeliveryPurpose::resend_changed, "b@example.com"));
    // All three are claimed and therefore in sending, as if the client had ended in the middle.
    // Only the reservation made next sets the third apart from the second, which uses the same
    // channel.
    for (const std::int64_t id : {own, unreserved, reserved})
        ASSERT_TRUE(store().claim_delivery(id, T0));
    store().mark_delivery_reserved(reserved, "r-1", "预占成功");
    const std::string message_id = store().get_delivery(own)->message_id;

    // The next process, on the same file.
    const ClientStore next(db_path());
    const std::vector<std::int64_t> requeued = next.requeue_interrupted_deliveries();
    EXPECT_EQ(requeued, (std::vector<std::int64_t>{own, unreserved}));
    EXPECT_EQ(next.get_delivery(own)->state, DeliveryState::waiting);
    // The interrupted send may already have gone out, so the next attempt carries the same message
    // id instead of a fresh one. The attempt already made stays counted as well.
    EXPECT_EQ(next.get_delivery(own)->message_id, message_id);
    EXPECT_EQ(next.get_delivery(own)->attempts, 1);
    // The reserved one belongs to the upload queue now.
    EXPECT_EQ(next.get_delivery(reserved)->state, DeliveryState::sending);
}

TEST_F(DeliveryStoreTest, OfficialDeliveriesSettleFromTheirUploadEntry) {
    const std::int64_t id = store().create_delivery(to_buyer());
    ASSERT_TRUE(store().claim_delivery(id, T0));
    // The claimed delivery changes channel in place and returns to waiting. It keeps its id, but
    // has to be claimed again before it can be reserved.
    store().move_delivery_to_official(id, "邮箱认证失败，已改用官方代发", "535");
    const InvoiceDelivery moved = *store().get_delivery(id);
    EXPECT_EQ(moved.channel, DeliveryChannel::official);
    EXPECT_EQ(moved.state, DeliveryState::waiting);
    ASSERT_TRUE(store().claim_delivery(id, T1));
    store().mark_delivery_reserved(id, "r-2", "预占成功");

    // An entry of an older reservation of the same task settles nothing.
    store().queue_official_pdf_upload("t", "/pdf/t.pdf", "t.pdf", 10, "ab", "r-old");
    store().mark_official_pdf_upload_status("t", "completed");
    EXPECT_TRUE(store().settle_official_deliveries(T2).empty());

    store().queue_official_pdf_upload("t", "/pdf/t.pdf", "t.pdf", 10, "ab", "r-2");
    // The status is written directly to hold the entry in the middle of an upload. The reservation
    // now matches, yet the delivery stays unsettled until the upload has either completed or
    // failed.
    raw().exec("UPDATE official_pdf_upload_queue SET status = 'uploading' WHERE task_id = 't'");
    EXPECT_TRUE(store().settle_official_deliveries(T2).empty());
    store().mark_official_pdf_upload_status("t", "failed", "PDF文件不存在");
    // The returned values are task ids, not delivery ids. The upload's error text becomes the
    // delivery's failure reason.
    EXPECT_EQ(store().settle_official_deliveries(T2), std::vector<std::string>{"t"});
    EXPECT_EQ(store().get_delivery(id)->state, DeliveryState::failed);
    EXPECT_EQ(store().get_delivery(id)->failure_reason, "PDF文件不存在");

    // The failed delivery stays as it is; a resend is a separate row that goes through claim and
    // reservation under its own reservation id, r-3.
    const std::int64_t again = store().create_delivery(
        to_buyer(DeliveryChannel::official, DeliveryPurpose::resend_original));
    ASSERT_TRUE(store().claim_delivery(again, T2));
    store().mark_delivery_reserved(again, "r-3", "预占成功");
    store().queue_official_pdf_upload("t", "/pdf/t.pdf", "t.pdf", 10, "ab", "r-3");
    raw().exec("UPDATE official_pdf_upload_queue SET status = 'completed' WHERE task_id = 't'");
    EXPECT_EQ(store().settle_official_deliveries(T2), std::vector<std::string>{"t"});
    EXPECT_EQ(store().get_delivery(again)->state, DeliveryState::sent);
    // The sent time is the time given to the settle call, and the reply is a fixed text of the
    // store, since no mail server answered this client directly.
    EXPECT_EQ(store().get_delivery(again)->sent_at, T2);
    EXPECT_EQ(store().get_delivery(again)->last_reply, OFFICIAL_QUEUED_REPLY);
}

}  // namespace
}  // namespace kestrova::store
