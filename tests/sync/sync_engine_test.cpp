#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "core/clock.h"
#include "core/paths.h"
#include "support/held_clock.h"
#include "sync/request_sync.h"
#include "sync/sync_engine.h"
#include "sync/sync_passes.h"
#include "sync/task_sync.h"
#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

class SyncEngineTest : public SyncFixture {
  protected:
    std::unique_ptr<SyncEngine> make_engine(InvoiceMailAttempt send_invoice_mail = {}) {
        return std::make_unique<SyncEngine>(SyncContext{dir / "client.db",
                                                        [this] { return client(); }, engine_queue,
                                                        clock, std::move(send_invoice_mail)});
    }

    // Local work of every kind, and bank data, waiting to go up; nothing logged or posted yet.
    void queue_all_local_work() {
        queue_local_work();
        store.update_subject_cache(subject_id, "建设银行", "6217000000000000", false);
        (void)queue.take_all();
        sandbox.control("POST", "requests/clear", json::object());
    }

    // The kind of call each logged request was, in order, with repeats of a kind folded.
    std::vector<std::string> call_order() const {
        std::vector<std::string> order;
        for (const json& entry : sandbox.requests()) {
            const std::string path = entry["path"];
            std::string kind = path;
            if (path.starts_with("/api/executor/tasks/")) kind = "result";
            if (path.starts_with("/api/client/subjects/")) kind = "subject";
            // The event step's reconcile belongs to it.
            if (path == "/api/client/tasks/reconcile/") kind = "/api/client/tasks/events/";
            if (path.starts_with("/api/client/official-email/uploads/") || path == "/qiniu/upload/")
                kind = "official upload";
            if (order.empty() || order.back() != kind) order.push_back(kind);
        }
        return order;
    }

    bool workers_are(const SyncEngine& engine, int poll, int sync) {
        return eventually([&] {
            const WorkerCounts counts = engine.running_workers();
            return counts.poll == poll && counts.sync == sync;
        });
    }

    std::shared_ptr<UiQueue> engine_queue = std::make_shared<UiQueue>();
    std::shared_ptr<test::HeldClock> clock = std::make_shared<test::HeldClock>();
};

const std::vector<std::string> STARTUP_ORDER{"/api/client/requests/approve/",
                                             "result",
                                             "official upload",
                                             "/api/client/official-email/quota/",
                                             "/api/client/requests/pending/",
                                             "/api/client/tasks/events/",
                                             "/api/client/tasks/pull/",
                                             "/api/client/sidebar-announcements/"};

TEST_F(SyncEngineTest, APassSendsLocalWorkBeforeFetchingAndOnlyThePeriodicOneSendsSettings) {
    queue_all_local_work();
    run_startup_sync_once(context());
    EXPECT_EQ(call_order(), STARTUP_ORDER);
    // Bank data flagged by the settings section waits for the periodic pass.
    EXPECT_EQ(store.get_pending_subject_updates().size(), 1u);

    queue_all_local_work();
    store.save_email_config("126", "shop@126.com", "code", "smtp.126.com", "465", true);
    run_background_sync_once(context());
    std::vector<std::string> periodic = STARTUP_ORDER;
    // The own mailbox now: no official steps, then bank data and the configuration.
    periodic.erase(periodic.begin() + 2, periodic.begin() + 4);
    periodic.insert(periodic.end() - 1, {"subject", "/api/client/email-config/"});
    EXPECT_EQ(call_order(), periodic);
    EXPECT_TRUE(store.get_pending_subject_updates().empty());
    const json subject = service_account().at("subjects").at(subject_id);
    EXPECT_EQ(subject["bank_name"], "建设银行");
    EXPECT_EQ(subject["bank_account"], "6217000000000000");
}

TEST_F(SyncEngineTest, WithTheServiceFailingEveryStepReportsAndThePassGoesOn) {
    queue_all_local_work();
    add_fault({{"kind", "html_error"}, {"path", "*"}});
    run_background_sync_once(context());
    EXPECT_EQ(call_order().back(), "/api/client/sidebar-announcements/");
    const std::string failure = "服务器内部错误，请稍后重试";
    EXPECT_EQ(texts_of(UiMessageKind::error),
              (std::vector<std::string>{"同步失败: " + failure, "官方代发PDF上传失败: " + failure,
                                        "刷新失败: " + failure, "同步任务事件失败: " + failure,
                                        "同步等待开票任务失败: " + failure}));
    // Nothing was lost: everything still waits for the next pass.
    EXPECT_EQ(store.queued_approvals().size(), 1u);
    EXPECT_EQ(store.list_unsynced_tasks().size(), 1u);
    EXPECT_EQ(store.official_pdf_upload_counts().waiting, 1);
    EXPECT_EQ(store.get_pending_subject_updates().size(), 1u);
}

TEST_F(SyncEngineTest, TheThirtySecondWaitAndTheLongPollEndAtOnceOnStop) {
    const auto engine = make_engine();
    std::stop_source login;
    ASSERT_TRUE(engine->start_workers(login.get_token()));
    // The sync worker waits after its first pass; the poll worker holds its long poll.
    ASSERT_TRUE(clock->wait_for_waiters(1));
    EXPECT_EQ(clock->waits().front(), milliseconds(30000));
    ASSERT_TRUE(eventually([&] { return !logged("/api/client/notifications/wait/").empty(); }));
    EXPECT_TRUE(eventually([&] { return engine->running_workers() == WorkerCounts{1, 1, 0, 1}; }));

    // The clock never lets the wait pass by itself: only the stop can end it.
    login.request_stop();
    EXPECT_TRUE(workers_are(*engine, 0, 0));
    EXPECT_EQ(clock->waiting(), 0);
}

TEST_F(SyncEngineTest, TheFirstPassAfterALoginSendsEachCallOnce) {
    queue_all_local_work();
    const auto engine = make_engine();
    std::stop_source login;
    ASSERT_TRUE(engine->start_workers(login.get_token()));
    // The sync worker waits after its first pass; nothing else runs a pass.
    ASSERT_TRUE(eventually([&] {
        const auto waits = clock->waits();
        return std::find(waits.begin(), waits.end(), milliseconds(30000)) != waits.end();
    }));
    EXPECT_EQ(engine->running_workers().short_lived, 0);
    login.request_stop();
    ASSERT_TRUE(workers_are(*engine, 0, 0));
    std::map<std::string, int> calls;
    for (const json& entry : sandbox.requests()) {
        if (entry["path"] != "/api/client/notifications/wait/") ++calls[entry["path"]];
    }
    for (const std::string path :
         {"/api/client/requests/approve/", "/api/client/requests/pending/",
          "/api/client/tasks/events/", "/api/client/tasks/pull/", "/api/client/email-config/",
          "/api/client/sidebar-announcements/"}) {
        EXPECT_EQ(calls[path], 1) << path;
    }
    for (const auto& [path, count] : calls) EXPECT_EQ(count, 1) << path;
}

TEST_F(SyncEngineTest, LoggingOutAndInAgainLeavesOnePollAndOneSyncWorker) {
    const auto engine = make_engine();
    std::stop_source first_login;
    ASSERT_TRUE(engine->start_workers(first_login.get_token()));
    EXPECT_FALSE(engine->start_workers(first_login.get_token())) << "started twice";
    ASSERT_TRUE(clock->wait_for_waiters(1));

    first_login.request_stop();
    std::stop_source second_login;
    ASSERT_TRUE(engine->start_workers(second_login.get_token()));
    EXPECT_TRUE(workers_are(*engine, 1, 1));
    EXPECT_FALSE(engine->start_workers(second_login.get_token()));
    // The next periodic pass belongs to the second login alone.
    ASSERT_TRUE(clock->wait_for_waiters(1));
    EXPECT_EQ(engine->running_workers().sync, 1);

    // A start with a signal already set starts nothing.
    std::stop_source ended;
    ended.request_stop();
    EXPECT_FALSE(engine->start_workers(ended.get_token()));
    EXPECT_TRUE(workers_are(*engine, 0, 0));
}

TEST_F(SyncEngineTest, TheSyncWorkerPassesEveryThirtySecondsAndTheLongPollStoresNewRequests) {
    const auto engine = make_engine();
    std::stop_source login;
    ASSERT_TRUE(engine->start_workers(login.get_token()));
    ASSERT_TRUE(clock->wait_for_waiters(1));
    ASSERT_TRUE(eventually([&] { return engine->running_workers().short_lived == 0; }));
    const auto fetches = logged("/api/client/requests/pending/").size();
    EXPECT_EQ(fetches, 1u);
    clock->pass_waits();
    ASSERT_TRUE(eventually([&] {
        return logged("/api/client/requests/pending/").size() == fetches + 1 &&
               clock->waiting() == 1;
    }));

    const json request = submit_request("长轮询购方");
    ASSERT_TRUE(eventually([&] { return store.get_request(request["id"]).has_value(); }));
    ASSERT_TRUE(eventually([&] {
        for (const auto& message : engine_queue->take_all()) {
            if (message.kind == UiMessageKind::refreshed &&
                !std::get<std::vector<UiRecord>>(message.payload).empty())
                return true;
        }
        return false;
    }));
    login.request_stop();
    EXPECT_TRUE(workers_are(*engine, 0, 0));
}

TEST_F(SyncEngineTest, AFailingLongPollReconnectsAfterAThreeSecondPause) {
    add_fault({{"kind", "close"}, {"path", "/api/client/notifications/wait/"}});
    const auto engine = make_engine();
    std::stop_source login;
    ASSERT_TRUE(engine->start_workers(login.get_token()));
    // Both workers wait: the sync worker its 30 seconds, the poll worker its pause.
    ASSERT_TRUE(clock->wait_for_waiters(2));
    const auto polls = logged("/api/client/notifications/wait/").size();
    EXPECT_EQ(polls, 1u);
    const auto waits = clock->waits();
    EXPECT_NE(std::find(waits.begin(), waits.end(), milliseconds(3000)), waits.end());
    clock->pass_waits();
    ASSERT_TRUE(eventually([&] { return logged("/api/client/notifications/wait/").size() == 2u; }));
    login.request_stop();
    EXPECT_TRUE(workers_are(*engine, 0, 0));
}

TEST_F(SyncEngineTest, StoppingReturnsOnlyOnceEveryWorkerOfTheLoginHasEnded) {
    const std::string id = submit_request("丙公司")["id"];
    refresh_pending_direct(context());
    sandbox.control("POST", "requests/clear", json::object());
    // Every call of the login is held by the service until the test lets it go.
    add_fault({{"kind", "hold"}, {"path", "/api/client/notifications/wait/"}});
    add_fault({{"kind", "hold"}, {"path", "/api/client/requests/pending/"}});
    add_fault({{"kind", "hold"}, {"path", "/api/client/requests/save/"}});
    const auto engine = make_engine();
    std::stop_source login;
    ASSERT_TRUE(engine->start_workers(login.get_token()));
    engine->sync_and_refresh_async();
    engine->save_request_async(id, review_of("丙公司", "99.00"), false);
    // The poll, the periodic pass, the manual pass and the save, all waiting for their answers;
    // one more pass waits in the queue.
    wait_for_held(4);
    engine->sync_and_refresh_async();
    EXPECT_EQ(engine->running_workers(), (WorkerCounts{1, 1, 3, 1}));

    login.request_stop();
    engine->stop_workers();
    EXPECT_EQ(engine->running_workers(), WorkerCounts{});
    const auto fetches = logged("/api/client/requests/pending/").size();
    sandbox.control("POST", "faults/release", json::object());
    sandbox.control("POST", "faults/clear", json::object());
    // The queued pass was dropped with its login.
    engine->trigger_task_result_sync();
    ASSERT_TRUE(eventually([&] { return engine->running_workers().short_lived == 0; }));
    EXPECT_EQ(logged("/api/client/requests/pending/").size(), fetches);
}

TEST_F(SyncEngineTest, WorkQueuedBeforeALoginEndsWhenTheLoginStarts) {
    add_fault({{"kind", "hold"}, {"path", "/api/client/requests/pending/"}});
    const auto engine = make_engine();
    engine->sync_and_refresh_async();
    engine->sync_and_refresh_async();
    wait_for_held(1);
    // The login's first pass does what they would: they are stopped and dropped, not waited out.
    std::stop_source login;
    ASSERT_TRUE(engine->start_workers(login.get_token()));
    EXPECT_EQ(engine->running_workers().short_lived, 0);
    login.request_stop();
    engine->stop_workers();
    EXPECT_EQ(engine->running_workers(), WorkerCounts{});
    sandbox.control("POST", "faults/clear", json::object());
}

TEST_F(SyncEngineTest, ManualPassesTriggersAndReviewOperationsRunOnTheirOwnThreads) {
    queue_all_local_work();
    const auto engine = make_engine();
    engine->trigger_task_result_sync();
    engine->trigger_official_pdf_upload_sync();
    ASSERT_TRUE(eventually([&] { return engine->running_workers().short_lived == 0; }));
    EXPECT_TRUE(store.list_unsynced_tasks().empty());
    EXPECT_EQ(store.official_pdf_upload_counts().waiting, 0);
    EXPECT_EQ(store.queued_approvals().size(), 1u) << "a trigger is no pass";

    engine->sync_and_refresh_async();
    ASSERT_TRUE(eventually([&] { return engine->running_workers().short_lived == 0; }));
    EXPECT_TRUE(store.queued_approvals().empty());

    const std::string id = submit_request("丙公司")["id"];
    engine->sync_and_refresh_async();
    ASSERT_TRUE(eventually([&] { return engine->running_workers().short_lived == 0; }));
    engine->save_request_async(id, review_of("丙公司", "99.00"), false);
    ASSERT_TRUE(eventually([&] { return engine->running_workers().short_lived == 0; }));
    engine->delete_requests_async({id});
    ASSERT_TRUE(eventually([&] { return engine->running_workers().short_lived == 0; }));
    std::vector<UiMessageKind> kinds;
    for (const auto& message : engine_queue->take_all()) {
        if (message.kind == UiMessageKind::request_saved ||
            message.kind == UiMessageKind::requests_deleted)
            kinds.push_back(message.kind);
    }
    EXPECT_EQ(kinds, (std::vector<UiMessageKind>{UiMessageKind::request_saved,
                                                 UiMessageKind::requests_deleted}));
    EXPECT_EQ(store.get_request(id)->local_status, "synced");
}

// The engine's own delivery worker: what a client left half-sent goes again at the start, once,
// with its Message-ID, and a recorded delivery goes as soon as the worker is woken.
TEST_F(SyncEngineTest, TheDeliveryWorkerResendsHalfSentMailAtTheStartAndSendsWhenWoken) {
    store.save_email_config("自定义", "shop@example.cn", "code", "127.0.0.1", "465", true, false);
    const std::string task_id = console_task("甲公司")["task_id"];
    pull_waiting_tasks(context());
    const auto pdf = dir / "invoice.pdf";
    kestrova::test::write_file(pdf, "%PDF-1.7");
    const model::NewDelivery to_buyer{task_id, "jia@buyer.cn", model::DeliveryChannel::own_mailbox,
                                      model::DeliveryPurpose::issue, core::path_to_utf8(pdf)};
    const std::int64_t half_sent = store.create_delivery(to_buyer);
    ASSERT_TRUE(store.claim_delivery(half_sent, core::now_iso()));

    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> sent;  // recipient, Message-ID
    const auto engine =
        make_engine([&](const std::string& recipient, const std::filesystem::path&,
                        const mail::SmtpParameters&, const std::string&, const std::string&,
                        const std::string& message_id, std::stop_token) {
            const std::lock_guard lock(mutex);
            sent.emplace_back(recipient, message_id);
            return mail::MailAttempt{mail::MailAttempt::Outcome::sent, mail::SmtpFailureKind::other,
                                     "邮件已发送到 " + recipient};
        });
    std::stop_source login;
    ASSERT_TRUE(engine->start_workers(login.get_token()));
    ASSERT_TRUE(eventually(
        [&] { return store.get_delivery(half_sent)->state == model::DeliveryState::sent; }));

    model::NewDelivery resend = to_buyer;
    resend.recipient = "new@buyer.cn";
    resend.purpose = model::DeliveryPurpose::resend_changed;
    const std::int64_t woken = store.create_delivery(resend);
    engine->wake_delivery_sender();
    ASSERT_TRUE(
        eventually([&] { return store.get_delivery(woken)->state == model::DeliveryState::sent; }));
    login.request_stop();
    engine->stop_workers();
    EXPECT_EQ(engine->running_workers(), WorkerCounts{});

    const std::lock_guard lock(mutex);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{
                           "jia@buyer.cn", store.get_delivery(half_sent)->message_id}));
    EXPECT_EQ(sent[1].first, "new@buyer.cn");
}

}  // namespace
}  // namespace kestrova::sync::testing
