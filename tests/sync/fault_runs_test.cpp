#include <ostream>
#include <string>

#include "sync/sync_passes.h"
#include "sync_fixture.h"

// The service failing in every way a connection can during each sending step, before and after
// it did the work: afterwards nothing waiting to go up is lost and no approval is applied twice.
namespace kestrova::sync::testing {
namespace {

using nlohmann::json;

struct FaultRun {
    const char* step;     // the path of the call that fails ("result" for the task's own path)
    const char* kind;     // html_error, close or stall_body
    bool after_handling;  // the service did the work; only its reply is lost
};

void PrintTo(const FaultRun& run, std::ostream* out) {
    *out << run.kind << " at " << run.step << (run.after_handling ? " after" : " before")
         << " the handling";
}

std::string run_name(const ::testing::TestParamInfo<FaultRun>& info) {
    std::string name = std::string(info.param.step) + "_" + info.param.kind +
                       (info.param.after_handling ? "_after" : "_before");
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class FaultRunTest : public SyncFixture, public ::testing::WithParamInterface<FaultRun> {
  protected:
    // Short time-outs, so a stalled reply fails the call soon.
    StepContext quick_context() {
        api::MerchantClientApi quick = client();
        quick.timeout = 1;
        return {store, quick, queue, gates};
    }
};

TEST_P(FaultRunTest, NothingWaitingIsLostAndNoApprovalIsAppliedTwice) {
    const FaultRun& run = GetParam();
    const LocalWork work = queue_local_work();
    const std::string& request_id = work.request_id;
    const std::string& operation = work.operation_id;
    const std::string& finished = work.finished_task;
    const std::string& mailed = work.mailed_task;

    const std::string path = std::string(run.step) == "result"
                                 ? "/api/executor/tasks/" + finished + "/complete/"
                                 : std::string(run.step);
    json fault{{"kind", run.kind}, {"path", path}, {"times", 1}, {"after", run.after_handling}};
    // A stalled reply: part of it, then nothing for longer than the call may take.
    if (std::string(run.kind) == "stall_body") fault["delay"] = 2;
    add_fault(fault);
    run_background_sync_once(quick_context());
    EXPECT_EQ(logged(path).size(), 1u) << "the failing call was never made";
    sandbox.control("POST", "faults/clear", json::object());
    for (int pass = 0; pass < 2; ++pass) run_background_sync_once(context());

    // The approval: sent under one operation id, applied once, its task here.
    EXPECT_EQ(store.get_request(request_id)->local_status, "synced");
    EXPECT_TRUE(store.queued_approvals().empty());
    for (const json& sent : logged("/api/client/requests/approve/")) {
        EXPECT_EQ(body_of(sent)["local_operation_id"], operation);
    }
    const json account = service_account();
    ASSERT_EQ(account["approvals"].size(), 1u);
    const std::string task_id = account["approvals"][operation];
    int tasks_of_request = 0;
    for (const auto& [id, task] : account["tasks"].items()) {
        if (task.value("request_id", "") == request_id) ++tasks_of_request;
    }
    EXPECT_EQ(tasks_of_request, 1);
    EXPECT_TRUE(store.get_task(task_id).has_value());

    // The result: on the service, and synced here.
    EXPECT_EQ(account["tasks"][finished]["status"], "success");
    EXPECT_EQ(account["tasks"][finished]["invoice_number"], "26342000000000000000");
    EXPECT_EQ(store.get_task(finished)->sync_status, "synced");

    // The PDF: in object storage and confirmed.
    EXPECT_EQ(store.official_pdf_upload_counts(), (store::OfficialPdfUploadCounts{}));
    EXPECT_TRUE(account["tasks"][mailed].contains("official_pdf_key"));
    const json objects = sandbox.control("GET", "objects")["objects"];
    EXPECT_TRUE(objects.contains(account["tasks"][mailed]["official_pdf_key"].get<std::string>()));
}

std::vector<FaultRun> every_fault_run() {
    std::vector<FaultRun> runs;
    for (const char* step : {"/api/client/requests/approve/", "result",
                             "/api/client/official-email/uploads/authorize/", "/qiniu/upload/",
                             "/api/client/official-email/uploads/complete/"}) {
        for (const char* kind : {"html_error", "close", "stall_body"}) {
            for (const bool after : {false, true}) runs.push_back({step, kind, after});
        }
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(EverySendingStep, FaultRunTest, ::testing::ValuesIn(every_fault_run()),
                         run_name);

}  // namespace
}  // namespace kestrova::sync::testing
