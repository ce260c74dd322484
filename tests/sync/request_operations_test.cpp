#include "sync/request_operations.h"
#include "sync/request_sync.h"
#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using nlohmann::json;

constexpr const char* SAVE_PATH = "/api/client/requests/save/";

class RequestOperationsTest : public SyncFixture {
  protected:
    // A buyer's request at 88.00 on the service, fetched into the store; its id.
    std::string fetched_request(const std::string& buyer = "安徽买方有限公司") {
        const json request = submit_request(buyer, "88.00");
        refresh_pending_direct(context());
        return request["id"];
    }

    // The service answers the next save with this request, whatever was sent.
    void answer_save_with(const json& reply) const {
        add_fault({{"kind", "raw"},
                   {"path", SAVE_PATH},
                   {"times", 1},
                   {"content_type", "application/json"},
                   {"body", reply.dump()}});
    }

    json service_request(const std::string& id) const {
        return service_account().at("requests").at(id);
    }
};

TEST_F(RequestOperationsTest, AReplyThatDoesNotReflectTheSaveChangesNothingLocally) {
    const std::string id = fetched_request();
    const json unchanged = service_request(id);
    answer_save_with({{"ok", true}, {"request", unchanged}});

    save_request_to_server(context(), id, review_of("安徽买方有限公司", "120.00"), false);

    const auto local = store.get_request(id);
    EXPECT_EQ(local->total_amount, "88.00");
    EXPECT_EQ(local->items.at(0).unit_price, "88.00");
    EXPECT_EQ(texts_of(UiMessageKind::request_save_mismatch), std::vector<std::string>{id});
    EXPECT_TRUE(messages_of(UiMessageKind::request_saved).empty());
}

TEST_F(RequestOperationsTest, AFailedSaveCarriesTheTextToShowAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<void(const std::string& id)> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"connection dropped",
         [&](const std::string&) {
             add_fault({{"kind", "close"}, {"path", SAVE_PATH}, {"times", 1}});
         },
         "服务器未响应,请稍后重试"},
        {"request already approved on the service",
         [&](const std::string& id) {
             client().approve_request(id, review_of("安徽买方有限公司", "88.00"));
         },
         "该申请当前状态不能保存"},
        {"reply without the request",
         [&](const std::string&) {
             answer_save_with({{"ok", true}});
         },
         "服务器未响应,请稍后重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = fetched_request();
        c.arrange(id);
        const auto before = store.get_request(id);
        save_request_to_server(context(), id, review_of("改过的购方", "120.00"), false);
        const auto failures = messages_of(UiMessageKind::request_save_failed);
        ASSERT_FALSE(failures.empty());
        EXPECT_EQ(record_value(failures.back().payload, "request_id"), id);
        EXPECT_EQ(record_value(failures.back().payload, "message"), c.message);
        EXPECT_EQ(store.get_request(id)->source, before->source);
    }
    EXPECT_EQ(messages_of(UiMessageKind::request_save_failed).size(), 3u);
}

TEST_F(RequestOperationsTest, AMatchingReplyReplacesTheRequestAndTheQueuedApprovalsPayload) {
    const std::string id = fetched_request();
    const std::string operation = store.queue_approval(id, review_of("安徽买方有限公司", "88.00"));
    store.mark_failed(operation, "同步失败");
    json reply = service_request(id);
    reply["total_amount"] = "120";
    reply["items"] = json::array({line_of("120.00", "技术服务费（标准）")});
    answer_save_with({{"ok", true}, {"request", reply}});

    save_request_to_server(context(), id, review_of("安徽买方有限公司", "120.00"), false);

    EXPECT_EQ(texts_of(UiMessageKind::request_saved), std::vector<std::string>{id});
    const auto local = store.get_request(id);
    EXPECT_EQ(local->total_amount, "120");
    EXPECT_EQ(local->items.at(0).product_name, "技术服务费（标准）");
    const auto queued = store.queued_approvals();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].local_operation_id, operation);
    EXPECT_EQ(queued[0].payload.total_amount, "120.00");
}

TEST_F(RequestOperationsTest, SaveAndApproveSendsTheSavedAmountsAndEndsTheReview) {
    const std::string id = fetched_request();
    save_request_to_server(context(), id, review_of("安徽买方有限公司", "120.00"), true);

    EXPECT_EQ(texts_of(UiMessageKind::request_approved), std::vector<std::string>{id});
    EXPECT_TRUE(store.list_requests().empty());
    const auto tasks = store.list_pending_tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].total_amount, "120.00");
    EXPECT_EQ(body_of(logged(SAVE_PATH).at(0))["total_amount"], "120.00");
    EXPECT_EQ(body_of(logged("/api/client/requests/approve/").at(0))["total_amount"], "120.00");
}

TEST_F(RequestOperationsTest, ARefusedApprovalAfterTheSaveLeavesTheRequestWaiting) {
    struct Case {
        const char* what;
        json fault;
        std::string message;
    };
    const Case cases[] = {
        {"refused",
         {{"kind", "json_error"},
          {"path", "/api/client/requests/approve/"},
          {"times", 1},
          {"json", {{"message", "开票主体已停用"}}}},
         "开票主体已停用"},
        {"answered without its task",
         {{"kind", "raw"},
          {"path", "/api/client/requests/approve/"},
          {"times", 1},
          {"content_type", "application/json"},
          {"body", R"({"ok": true})"}},
         "服务器未响应,请稍后重试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = fetched_request();
        add_fault(c.fault);
        const auto before = messages_of(UiMessageKind::request_approve_failed).size();
        save_request_to_server(context(), id, review_of("安徽买方有限公司", "120.00"), true);
        const auto failures = messages_of(UiMessageKind::request_approve_failed);
        ASSERT_EQ(failures.size(), before + 1);
        EXPECT_EQ(record_value(failures.back().payload, "request_id"), id);
        EXPECT_EQ(record_value(failures.back().payload, "message"), c.message);
        EXPECT_EQ(store.get_request(id)->local_status, "submitted");
        EXPECT_EQ(store.get_request(id)->total_amount, "120.00");
        EXPECT_TRUE(store.list_pending_tasks().empty());
    }
}

TEST_F(RequestOperationsTest, DeletingCountsWhatWentAndNamesTheFirstFailure) {
    const std::string first = fetched_request("甲");
    delete_requests_from_server(context(), {first});
    EXPECT_TRUE(store.list_requests().empty());
    const auto deleted = messages_of(UiMessageKind::requests_deleted);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(record_value(deleted[0].payload, "count"), "1");

    const std::string second = fetched_request("乙");
    const std::string third = fetched_request("丙");
    client().approve_request(third, review_of("丙", "88.00"));
    delete_requests_from_server(context(), {second, third});
    const auto failed = messages_of(UiMessageKind::requests_delete_failed);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(record_value(failed[0].payload, "count"), "1");
    EXPECT_EQ(record_value(failed[0].payload, "message"),
              "已删除 1 个订单，部分删除失败：该申请已处理，不能删除");
    EXPECT_EQ(store.get_request(second)->local_status, "synced");
    EXPECT_EQ(store.get_request(third)->local_status, "submitted");

    delete_requests_from_server(context(), {third});
    EXPECT_EQ(
        record_value(messages_of(UiMessageKind::requests_delete_failed).back().payload, "message"),
        "该申请已处理，不能删除");
}

}  // namespace
}  // namespace kestrova::sync::testing
