#include "sync/task_sync.h"
#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using nlohmann::json;

constexpr const char* EVENTS_PATH = "/api/client/tasks/events/";
constexpr const char* RECONCILE_PATH = "/api/client/tasks/reconcile/";
constexpr const char* PULL_PATH = "/api/client/tasks/pull/";

class TaskSyncTest : public SyncFixture {
  protected:
    void set_service_status(const std::string& task_id, const std::string& status,
                            const std::string& invoice_number = "") const {
        sandbox.control("POST", "task_status",
                        {{"username", ACCOUNT},
                         {"task_id", task_id},
                         {"status", status},
                         {"invoice_number", invoice_number}});
    }

    UiRecord last_events_record() {
        const auto synced = messages_of(UiMessageKind::task_events_synced);
        return synced.empty() ? UiRecord{} : std::get<UiRecord>(synced.back().payload);
    }
};

TEST_F(TaskSyncTest, EventsMoveTheCursorAndAReconcileAsksOnlyForPendingTasks) {
    const std::string task_id = console_task("甲公司")["task_id"];
    pull_waiting_tasks(context());
    // The first call has no cursor: no events, the latest id, and a reconcile of what waits.
    sync_task_events(context());
    const std::string cursor = store.get_setting("last_task_event_id");
    EXPECT_FALSE(cursor.empty());
    EXPECT_EQ(last_events_record(),
              (UiRecord{{"count", "0"}, {"applied", "0"}, {"reconciled", "1"}}));
    ASSERT_EQ(logged(RECONCILE_PATH).size(), 1u);
    EXPECT_EQ(body_of(logged(RECONCILE_PATH)[0])["task_ids"], json::array({task_id}));

    set_service_status(task_id, "success", "26342000000000000001");
    sandbox.control("POST", "reconcile_next", {{"username", ACCOUNT}});
    sync_task_events(context());
    EXPECT_TRUE(store.list_pending_tasks().empty());
    const auto task = store.get_task(task_id);
    EXPECT_EQ(task->status, "success");
    EXPECT_EQ(task->sync_status, "synced");
    EXPECT_EQ(task->invoice_number, "26342000000000000001");
    EXPECT_NE(store.get_setting("last_task_event_id"), cursor);
    EXPECT_EQ(logged(EVENTS_PATH).back()["query"], "last_event_id=" + cursor);
    // Nothing pending is left to reconcile: the service is not asked.
    EXPECT_EQ(logged(RECONCILE_PATH).size(), 1u);
    EXPECT_EQ(last_events_record(),
              (UiRecord{{"count", "1"}, {"applied", "1"}, {"reconciled", "0"}}));
}

TEST_F(TaskSyncTest, AnEventForATaskNotStoredHereIsNotCountedAsApplied) {
    console_task("甲公司");
    sync_task_events(context());
    console_task("乙公司");
    sync_task_events(context());
    EXPECT_EQ(last_events_record(),
              (UiRecord{{"count", "1"}, {"applied", "0"}, {"reconciled", "0"}}));
}

TEST_F(TaskSyncTest, APasswordChangedElsewhereEndsTheLoginInsteadOfAnError) {
    sandbox.control("POST", "change_password", {{"username", ACCOUNT}, {"new_password", "new-1"}});
    sync_task_events(context());
    const auto texts = texts_of(UiMessageKind::password_changed);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("重新登录"), std::string::npos);
    EXPECT_TRUE(messages_of(UiMessageKind::error).empty());
}

TEST_F(TaskSyncTest, AFailedReconcileKeepsTheAppliedEventsAndTheCursor) {
    const std::string task_id = console_task("甲公司")["task_id"];
    console_task("乙公司");
    pull_waiting_tasks(context());
    add_fault({{"kind", "html_error"}, {"path", RECONCILE_PATH}, {"times", 1}});
    sync_task_events(context());
    EXPECT_EQ(texts_of(UiMessageKind::error),
              std::vector<std::string>{"同步任务事件失败: 服务器内部错误，请稍后重试"});
    EXPECT_TRUE(messages_of(UiMessageKind::task_events_synced).empty());
    const std::string cursor = store.get_setting("last_task_event_id");
    EXPECT_FALSE(cursor.empty());

    set_service_status(task_id, "cancelled");
    sandbox.control("POST", "reconcile_next", {{"username", ACCOUNT}});
    add_fault({{"kind", "close"}, {"path", RECONCILE_PATH}, {"times", 1}});
    sync_task_events(context());
    EXPECT_EQ(store.get_task(task_id)->status, "cancelled");
    EXPECT_NE(store.get_setting("last_task_event_id"), cursor);
}

TEST_F(TaskSyncTest, WaitingTasksCountWhatIsNewAndFollowTheTasksFilter) {
    const std::string first = console_task("甲公司")["task_id"];
    pull_waiting_tasks(context());
    console_task("乙公司");
    const std::string other = console_task("丙公司", "10", other_subject_id)["task_id"];
    pull_waiting_tasks(context());
    const auto pulled = messages_of(UiMessageKind::waiting_tasks_pulled);
    ASSERT_EQ(pulled.size(), 2u);
    EXPECT_EQ(std::get<UiRecord>(pulled[1].payload),
              (UiRecord{{"count", "3"}, {"new_count", "2"}}));

    store.set_setting("tasks_subject_filter_id", subject_id);
    pull_waiting_tasks(context());
    EXPECT_EQ(logged(PULL_PATH).back()["query"], "status=waiting&subject_id=" + subject_id);
    EXPECT_EQ(std::get<UiRecord>(messages_of(UiMessageKind::waiting_tasks_pulled).back().payload),
              (UiRecord{{"count", "2"}, {"new_count", "0"}}));
    // A reconcile sends only the pending tasks of the filter's subject, oldest first.
    EXPECT_EQ(reconcile_waiting_tasks(context(), subject_id), 2);
    const json sent = body_of(logged(RECONCILE_PATH).back())["task_ids"];
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], first);
    for (const auto& id : sent) EXPECT_NE(id, other);
}

TEST_F(TaskSyncTest, AFailedWaitingTaskFetchSaysSo) {
    add_fault({{"kind", "html_error"}, {"path", PULL_PATH}, {"times", 1}});
    pull_waiting_tasks(context());
    EXPECT_EQ(texts_of(UiMessageKind::error),
              std::vector<std::string>{"同步等待开票任务失败: 服务器内部错误，请稍后重试"});
    EXPECT_TRUE(messages_of(UiMessageKind::waiting_tasks_pulled).empty());
}

}  // namespace
}  // namespace kestrova::sync::testing
