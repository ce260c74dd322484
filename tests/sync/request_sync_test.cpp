#include <map>
#include <set>
#include <thread>

#include "sync/request_sync.h"
#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using nlohmann::json;

class RequestSyncTest : public SyncFixture {
  protected:
    // A request stored as the service once sent it, waiting for review.
    void store_local_request(const std::string& id, const std::string& subject) {
        store.upsert_pending_requests({json{
            {"id", id},
            {"invoice_subject", {{"id", subject}}},
            {"buyer", {{"name", "本地购方"}}},
            {"total_amount", "1.00"}}.get<model::InvoiceRequest>()});
    }

    std::set<std::string> listed_ids() const {
        std::set<std::string> ids;
        for (const auto& request : store.list_requests()) ids.insert(request.id);
        return ids;
    }

    std::vector<std::string> sent_operation_ids() const {
        std::vector<std::string> ids;
        for (const json& entry : logged("/api/client/requests/approve/")) {
            ids.push_back(body_of(entry).value("local_operation_id", ""));
        }
        return ids;
    }
};

TEST_F(RequestSyncTest, FullFetchStoresNewRequestsHidesStaleOnesAndAnnouncesTheFirstNew) {
    const json first = submit_request("安徽买方有限公司", "88.00");
    const json second = submit_request("上海买方有限公司", "120.00");
    store_local_request("handled-on-the-web", subject_id);
    store_local_request("approved-here", subject_id);
    store.queue_approval("approved-here", review_of("本地购方", "1.00"));

    refresh_pending_direct(context());

    EXPECT_EQ(listed_ids(), (std::set<std::string>{first["id"], second["id"], "approved-here"}));
    EXPECT_EQ(store.get_request("handled-on-the-web")->local_status, "synced");
    const auto full = messages_of(UiMessageKind::refreshed_full);
    ASSERT_EQ(full.size(), 1u);
    ASSERT_EQ(std::get<std::vector<UiRecord>>(full[0].payload).size(), 2u);
    const auto toasts = messages_of(UiMessageKind::toast);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(record_value(toasts[0].payload, "buyer_name"), "安徽买方有限公司");
    EXPECT_EQ(record_value(toasts[0].payload, "total_amount"), "88.00");

    // Nothing new the second time: no notice.
    refresh_pending_direct(context());
    EXPECT_EQ(messages_of(UiMessageKind::refreshed_full).size(), 2u);
    EXPECT_EQ(messages_of(UiMessageKind::toast).size(), 1u);
}

TEST_F(RequestSyncTest, WithTheReviewFilterOnASubjectOnlyItsMissingRequestsAreHidden) {
    store.set_setting("review_subject_filter_id", subject_id);
    store_local_request("gone-of-this-subject", subject_id);
    store_local_request("of-the-other-subject", other_subject_id);
    refresh_pending_direct(context());
    EXPECT_EQ(listed_ids(), (std::set<std::string>{"of-the-other-subject"}));
    ASSERT_EQ(logged("/api/client/requests/pending/").size(), 1u);
    EXPECT_EQ(logged("/api/client/requests/pending/")[0]["query"], "subject_id=" + subject_id);

    // A filter naming a subject no longer cached means no filter.
    store.set_setting("review_subject_filter_id", "subject-deleted-meanwhile");
    refresh_pending_direct(context());
    EXPECT_EQ(logged("/api/client/requests/pending/")[1]["query"], "");
    EXPECT_TRUE(listed_ids().empty());
}

TEST_F(RequestSyncTest, AFailedFullFetchSaysSoAndStoresNothing) {
    submit_request("安徽买方有限公司");
    store_local_request("kept", subject_id);
    add_fault({{"kind", "html_error"}, {"path", "/api/client/requests/pending/"}});
    refresh_pending_direct(context());
    EXPECT_EQ(listed_ids(), (std::set<std::string>{"kept"}));
    EXPECT_EQ(texts_of(UiMessageKind::error),
              std::vector<std::string>{"刷新失败: 服务器内部错误，请稍后重试"});
    EXPECT_TRUE(messages_of(UiMessageKind::refreshed_full).empty());
}

TEST_F(RequestSyncTest, TheLongPollStoresWhatIsNewAndReportsFailuresForAPause) {
    const json request = submit_request("安徽买方有限公司");
    EXPECT_EQ(refresh_pending(context()), LongPollOutcome::news);
    EXPECT_EQ(listed_ids(), (std::set<std::string>{request["id"]}));
    const auto news = messages_of(UiMessageKind::refreshed);
    ASSERT_EQ(news.size(), 1u);
    const auto& records = std::get<std::vector<UiRecord>>(news[0].payload);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("buyer_name"), "安徽买方有限公司");

    add_fault({{"kind", "close"}, {"path", "/api/client/notifications/wait/"}, {"times", 1}});
    EXPECT_EQ(refresh_pending(context()), LongPollOutcome::failed);
    const auto errors = texts_of(UiMessageKind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("等待通知异常（会自动重连）: 网络连接失败")) << errors[0];
}

TEST_F(RequestSyncTest, NewsForAFilterChangedDuringTheLongPollAreDropped) {
    add_fault({{"kind", "hold"}, {"path", "/api/client/notifications/wait/"}, {"times", 1}});
    auto outcome = LongPollOutcome::failed;
    std::thread poll([&] { outcome = refresh_pending(context()); });
    wait_for_held(1);
    store.set_setting("review_subject_filter_id", other_subject_id);
    submit_request("安徽买方有限公司");
    sandbox.control("POST", "faults/release", json::object());
    poll.join();
    EXPECT_EQ(outcome, LongPollOutcome::news);
    EXPECT_TRUE(store.list_requests().empty());
    EXPECT_TRUE(messages_of(UiMessageKind::refreshed).empty());
}

TEST_F(RequestSyncTest, QueuedApprovalsBecomeTasksWithTheirOperationIds) {
    const json request = submit_request("安徽买方有限公司", "120.00");
    const std::string request_id = request["id"];
    refresh_pending_direct(context());
    const std::string operation_id =
        store.queue_approval(request_id, review_of("安徽买方有限公司", "120.00"));

    sync_queued_approvals(context());

    EXPECT_EQ(store.get_request(request_id)->local_status, "synced");
    EXPECT_TRUE(store.queued_approvals().empty());
    const auto pending = store.list_pending_tasks();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].total_amount, "120.00");
    const auto created = messages_of(UiMessageKind::task_new);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(record_value(created[0].payload, "task_id"), pending[0].task_id);
    EXPECT_EQ(texts_of(UiMessageKind::synced), std::vector<std::string>{operation_id});
    const json body = body_of(logged("/api/client/requests/approve/").at(0));
    EXPECT_EQ(body["local_operation_id"], operation_id);
    EXPECT_EQ(body["attempts"], 0);
    EXPECT_EQ(body["request_id"], request_id);
}

TEST_F(RequestSyncTest, AnApprovalAnsweredWithoutItsTaskStaysQueuedUntilTheTaskComes) {
    const json request = submit_request("安徽买方有限公司", "120.00");
    const std::string request_id = request["id"];
    refresh_pending_direct(context());
    const std::string operation_id =
        store.queue_approval(request_id, review_of("安徽买方有限公司", "120.00"));
    // The service makes the task, but its answer does not carry it.
    add_fault({{"kind", "raw"},
               {"path", "/api/client/requests/approve/"},
               {"after", true},
               {"times", 3},
               {"content_type", "application/json"},
               {"body", R"({"ok": true})"}});

    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        sync_queued_approvals(context());
        const auto queued = store.queued_approvals();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].attempts, attempt);
        EXPECT_EQ(store.get_request(request_id)->local_status, "sync_failed");
        EXPECT_TRUE(messages_of(UiMessageKind::synced).empty());
        EXPECT_EQ(texts_of(UiMessageKind::error).size(), attempt < 3 ? 0u : 1u);
    }
    EXPECT_EQ(
        texts_of(UiMessageKind::error),
        std::vector<std::string>{"同步失败: 服务器未返回开票任务，已尝试 3 次，稍后会自动重试"});

    // The next answer carries the task the first send made: one task, the request done.
    sync_queued_approvals(context());
    EXPECT_TRUE(store.queued_approvals().empty());
    EXPECT_EQ(store.get_request(request_id)->local_status, "synced");
    EXPECT_EQ(store.list_pending_tasks().size(), 1u);
    EXPECT_EQ(texts_of(UiMessageKind::synced), std::vector<std::string>{operation_id});
    EXPECT_EQ(service_account()["tasks"].size(), 1u);
}

TEST_F(RequestSyncTest, ApprovalsTheServiceKeepsRefusingMoveBehindTheOthers) {
    std::vector<std::string> operations;
    for (int i = 0; i < 6; ++i) {
        const std::string id = "refused-" + std::to_string(i);
        store_local_request(id, subject_id);
        operations.push_back(store.queue_approval(id, review_of("本地购方", "1.00")));
    }
    sync_queued_approvals(context());
    EXPECT_EQ(sent_operation_ids(),
              std::vector<std::string>(operations.begin(), operations.begin() + 5));
    const auto errors = texts_of(UiMessageKind::error);
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], "同步失败: 申请不存在");
    EXPECT_EQ(store.get_request("refused-0")->local_status, "sync_failed");

    // The sixth, never tried, goes first in the next pass; the batch stays five.
    sync_queued_approvals(context());
    const auto sent = sent_operation_ids();
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent[5], operations[5]);
    std::map<std::string, std::int64_t> attempts;
    for (const auto& approval : store.queued_approvals(6)) {
        attempts[approval.local_operation_id] = approval.attempts;
    }
    EXPECT_EQ(attempts, (std::map<std::string, std::int64_t>{{operations[0], 2},
                                                             {operations[1], 2},
                                                             {operations[2], 2},
                                                             {operations[3], 2},
                                                             {operations[4], 1},
                                                             {operations[5], 1}}));
}

TEST_F(RequestSyncTest, OverlappingRunsNeverSendTheSameApprovalTwiceAtOnce) {
    const json request = submit_request("安徽买方有限公司");
    refresh_pending_direct(context());
    store.queue_approval(request["id"], review_of("安徽买方有限公司", "88.00"));
    run_twice_while_held("/api/client/requests/approve/",
                         [&] { sync_queued_approvals(context()); });
    EXPECT_EQ(logged("/api/client/requests/approve/").size(), 1u);
    EXPECT_EQ(messages_of(UiMessageKind::synced).size(), 1u);
}

TEST_F(RequestSyncTest, AStoppedLoginLeavesItsApprovalQueuedUntouched) {
    const json request = submit_request("安徽买方有限公司");
    refresh_pending_direct(context());
    store.queue_approval(request["id"], review_of("安徽买方有限公司", "88.00"));
    add_fault({{"kind", "hold"}, {"path", "/api/client/requests/approve/"}, {"times", 1}});
    std::stop_source login;
    std::thread run([&] { sync_queued_approvals(context(login.get_token())); });
    wait_for_held(1);
    login.request_stop();
    run.join();
    const auto queued = store.queued_approvals();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].attempts, 0);
    EXPECT_EQ(store.get_request(request["id"])->local_status, "approved_local");
    EXPECT_TRUE(messages_of(UiMessageKind::error).empty());
    sandbox.control("POST", "faults/release", json::object());
}

}  // namespace
}  // namespace kestrova::sync::testing
