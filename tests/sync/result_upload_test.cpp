#include "sync/result_upload.h"
#include "sync/task_sync.h"
#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using nlohmann::json;

class ResultUploadTest : public SyncFixture {
  protected:
    // Console tasks on the service, pulled into the store; their ids in creation order.
    std::vector<std::string> pulled_tasks(int count) {
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) {
            ids.push_back(console_task("购方" + std::to_string(i))["task_id"]);
        }
        pull_waiting_tasks(context());
        return ids;
    }

    json service_task(const std::string& id) const { return service_account().at("tasks").at(id); }

    static std::string complete_path(const std::string& id) {
        return "/api/executor/tasks/" + id + "/complete/";
    }
};

TEST_F(ResultUploadTest, AnAddressChangedAfterTheResultWentUpSurvivesTheNextServiceCopy) {
    const std::string id = pulled_tasks(1)[0];
    store.mark_task_success(id, "26342000000000000000", "/pdf/a.pdf");
    sync_task_results(context());
    ASSERT_EQ(service_task(id)["status"], "success");

    // The history's resend to a new address: the service refuses edits of a finished task, so the
    // address stays here and nothing is queued for upload.
    EXPECT_FALSE(client().save_task(id, {.buyer_email = "new@example.cn"}).ok);
    store.update_task_fields(id, {.buyer_email = "new@example.cn"}, false);
    EXPECT_TRUE(store.list_unsynced_tasks().empty());

    // The history's next refresh merges the service's copy, which still has the old address.
    const auto copies = client().pull_tasks(30);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].buyer_email, "buyer@example.cn");
    store.upsert_invoice_tasks(copies);
    const auto task = store.get_task(id);
    EXPECT_EQ(task->buyer_email, "new@example.cn");
    EXPECT_EQ(task->status, "success");
    EXPECT_EQ(task->sync_status, "synced");
}

TEST_F(ResultUploadTest, AnIssuedInvoiceGoesUpThroughItsOwnPostWithExactlyTheResultHeaders) {
    const std::string id = pulled_tasks(1)[0];
    store.mark_task_success(id, "26342000000000000000", "D:\\fapiao_pdf\\发票.pdf");

    sync_task_results(context());

    EXPECT_EQ(store.get_task(id)->sync_status, "synced");
    EXPECT_EQ(texts_of(UiMessageKind::task_synced), std::vector<std::string>{id});
    const json on_service = service_task(id);
    EXPECT_EQ(on_service["status"], "success");
    EXPECT_EQ(on_service["invoice_number"], "26342000000000000000");
    EXPECT_EQ(on_service["file_name"], "发票.pdf");

    const auto sent = logged(complete_path(id));
    ASSERT_EQ(sent.size(), 1u);
    const json body = body_of(sent[0]);
    EXPECT_EQ(body, (json{{"invoice_number", "26342000000000000000"},
                          {"local_path", "D:\\fapiao_pdf\\发票.pdf"},
                          {"file_name", "发票.pdf"},
                          {"logs", {{{"level", "info"}, {"message", "开票客户端上报开票成功"}}}}}));
    EXPECT_FALSE(body.contains("failure_reason"));
    // UTF-8 as it is, not escaped.
    EXPECT_NE(sent[0]["body"].get<std::string>().find("发票.pdf"), std::string::npos);
    EXPECT_EQ(test::header_value(sent[0], "Content-Type"), "application/json");
    EXPECT_EQ(test::header_value(sent[0], "X-Device-ID"), device_id);
    EXPECT_EQ(test::header_value(sent[0], "X-Device-Token"), device_token);
    EXPECT_EQ(test::header_value(sent[0], "X-Client-Version"), "0.2.75");
    for (const json& header : sent[0]["headers"]) {
        const std::string name = header[0];
        EXPECT_TRUE(name == "Content-Type" || name == "X-Device-ID" || name == "X-Device-Token" ||
                    name == "X-Client-Version" || name == "Host" || name == "Content-Length" ||
                    name == "Accept")
            << name;
    }
}

TEST_F(ResultUploadTest, AFailureGoesToTheFailEndpointAndAnEditThroughTheTaskSave) {
    const auto ids = pulled_tasks(2);
    store.mark_task_failed(ids[0], "页面元素未找到");
    store.update_task_fields(ids[1], {.note = "改过的备注"}, true);

    sync_task_results(context());

    const json failed = service_task(ids[0]);
    EXPECT_EQ(failed["status"], "failed");
    EXPECT_EQ(failed["failure_reason"], "页面元素未找到");
    EXPECT_EQ(body_of(logged("/api/executor/tasks/" + ids[0] + "/fail/").at(0))["need_manual"],
              false);

    const json edit = body_of(logged("/api/client/tasks/" + ids[1] + "/save/").at(0));
    std::vector<std::string> members;
    for (const auto& [key, value] : edit.items()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"buyer_email", "buyer_name", "buyer_tax_id",
                                                 "items", "note", "total_amount"}));
    EXPECT_EQ(edit["note"], "改过的备注");
    EXPECT_EQ(service_task(ids[1])["note"], "改过的备注");
    const auto edited = store.get_task(ids[1]);
    EXPECT_EQ(edited->sync_status, "synced");
    EXPECT_EQ(edited->status, "pending");
    EXPECT_EQ(texts_of(UiMessageKind::task_synced), ids);
}

TEST_F(ResultUploadTest, RefusalsAndTransportFailuresAreRecordedOnTheTaskAndRetried) {
    const auto ids = pulled_tasks(3);
    store.mark_task_success(ids[0], "26342000000000000000", "/pdf/a.pdf");
    store.mark_task_success(ids[1], "26342000000000000001", "/pdf/b.pdf");
    store.update_task_fields(ids[2], {.note = "改"}, true);
    add_fault({{"kind", "raw"},
               {"path", complete_path(ids[0])},
               {"times", 1},
               {"content_type", "application/json"},
               {"body", R"({"ok": false})"}});
    add_fault({{"kind", "html_error"}, {"path", complete_path(ids[1])}, {"times", 1}});
    sandbox.control("POST", "task_status",
                    {{"username", ACCOUNT}, {"task_id", ids[2]}, {"status", "cancelled"}});

    sync_task_results(context());

    // The upload's error has a field of its own; the issuing's reason stays as it was.
    const std::vector<std::pair<std::string, std::string>> recorded = {
        {"sync_failed", "未知错误"},
        {"sync_failed", "HTTP Error 500: Internal Server Error"},
        {"edit_sync_failed", "任务已结束，不能修改"}};
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const auto task = store.get_task(ids[i]);
        EXPECT_EQ(task->sync_status, recorded[i].first) << i;
        EXPECT_EQ(task->upload_error, recorded[i].second) << i;
        EXPECT_EQ(task->failure_reason, "") << i;
    }
    EXPECT_TRUE(messages_of(UiMessageKind::task_synced).empty());
    EXPECT_TRUE(messages_of(UiMessageKind::error).empty());

    sync_task_results(context());
    for (std::size_t i = 0; i < 2; ++i) {
        // A successful retry clears the upload error: the history shows no 失败原因.
        const auto task = store.get_task(ids[i]);
        EXPECT_EQ(task->sync_status, "synced") << i;
        EXPECT_EQ(task->upload_error, "") << i;
        EXPECT_EQ(task->failure_reason, "") << i;
    }
    EXPECT_EQ(service_task(ids[1])["invoice_number"], "26342000000000000001");
}

// A fail report refused by the service (here its session answer, 401) is retried with the reason
// the issuing gave, never with the error of the failed upload.
TEST_F(ResultUploadTest, ARetriedFailReportCarriesTheIssuingsReasonNotTheUploadError) {
    const std::string id = pulled_tasks(1)[0];
    store.mark_task_failed(id, "页面元素未找到");
    const std::string fail_path = "/api/executor/tasks/" + id + "/fail/";
    add_fault({{"kind", "html_error"}, {"path", fail_path}, {"status", 401}, {"times", 1}});

    sync_task_results(context());
    const auto refused = store.get_task(id);
    EXPECT_EQ(refused->sync_status, "sync_failed");
    EXPECT_NE(refused->upload_error, "");
    EXPECT_EQ(refused->failure_reason, "页面元素未找到");

    sync_task_results(context());
    const auto sent = logged(fail_path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(body_of(sent[1])["failure_reason"], "页面元素未找到");
    EXPECT_EQ(service_task(id)["failure_reason"], "页面元素未找到");
    const auto synced = store.get_task(id);
    EXPECT_EQ(synced->sync_status, "synced");
    EXPECT_EQ(synced->upload_error, "");
    EXPECT_EQ(synced->failure_reason, "页面元素未找到");
}

TEST_F(ResultUploadTest, OneRunTakesTheTenLeastRecentlyUpdated) {
    const auto ids = pulled_tasks(11);
    for (const auto& id : ids) store.mark_task_success(id, "2634200000000000" + id, "/pdf/a.pdf");
    sync_task_results(context());
    EXPECT_EQ(texts_of(UiMessageKind::task_synced),
              std::vector<std::string>(ids.begin(), ids.begin() + 10));
    sync_task_results(context());
    EXPECT_EQ(texts_of(UiMessageKind::task_synced).back(), ids[10]);
}

TEST_F(ResultUploadTest, OverlappingRunsNeverUploadTheSameResultTwiceAtOnce) {
    const std::string id = pulled_tasks(1)[0];
    store.mark_task_success(id, "26342000000000000000", "/pdf/a.pdf");
    run_twice_while_held(complete_path(id), [&] { sync_task_results(context()); });
    EXPECT_EQ(logged(complete_path(id)).size(), 1u);
}

}  // namespace
}  // namespace kestrova::sync::testing
