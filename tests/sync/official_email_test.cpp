#include <SQLiteCpp/Database.h>

#include "crypto/sha256.h"
#include "sync/official_email.h"
#include "sync/official_upload.h"
#include "sync/task_sync.h"
#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using nlohmann::json;

constexpr const char* AUTHORIZE_PATH = "/api/client/official-email/uploads/authorize/";
constexpr const char* COMPLETE_PATH = "/api/client/official-email/uploads/complete/";

class OfficialEmailTest : public SyncFixture {
  protected:
    void SetUp() override { store.save_email_config("official", "", "", "", "", true); }

    // A task on the service with one official mail reserved, and its PDF queued for upload.
    std::string queued_pdf(const std::string& buyer, const std::string& pdf_bytes = "%PDF-1.7 x") {
        const std::string task_id = console_task(buyer)["task_id"];
        queue_official_pdf(task_id, pdf_bytes);
        return task_id;
    }

    store::OfficialPdfUpload entry(const std::string& task_id) const {
        SQLite::Database db((dir / "client.db").string());
        SQLite::Statement row(db,
                              "SELECT status, attempts, last_error, reservation_id FROM "
                              "official_pdf_upload_queue WHERE task_id = ?");
        row.bind(1, task_id);
        store::OfficialPdfUpload found;
        if (row.executeStep()) {
            found.task_id = task_id;
            found.status = row.getColumn(0).getString();
            found.attempts = row.getColumn(1).getInt();
            found.last_error = row.getColumn(2).getString();
            found.reservation_id = row.getColumn(3).getString();
        }
        return found;
    }

    void set_service_quota(const json& members) const {
        json body = members;
        body["username"] = ACCOUNT;
        sandbox.control("POST", "quota", body);
    }
};

TEST_F(OfficialEmailTest, WithAnOwnMailboxNothingIsSentOrPosted) {
    queued_pdf("甲公司");
    store.save_email_config("126", "shop@126.com", "code", "smtp.126.com", "465", true, false);
    sandbox.control("POST", "requests/clear", json::object());
    process_official_pdf_uploads(context());
    sync_official_email_quota(context());
    EXPECT_TRUE(sandbox.requests().empty());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(official_email_status_text(store), "");
}

TEST_F(OfficialEmailTest, AQueuedPdfReachesObjectStorageAndTheServiceConfirmsIt) {
    set_service_quota({{"remaining_count", 4}});
    const std::string task_id = queued_pdf("甲公司", std::string("%PDF-1.7\0\r\n--bytes", 19));
    EXPECT_EQ(official_email_status_text(store), "官方代发：剩余 --，待上传 1，上传中 0，待发送 0");

    process_official_pdf_uploads(context());

    EXPECT_EQ(entry(task_id).status, "completed");
    EXPECT_EQ(texts_of(UiMessageKind::official_email_uploaded), std::vector<std::string>{task_id});
    EXPECT_EQ(messages().back().kind, UiMessageKind::official_email_status);
    const json objects = sandbox.control("GET", "objects")["objects"];
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.begin().value()["sha256"],
              crypto::sha256_hex(std::string("%PDF-1.7\0\r\n--bytes", 19)));
    // The confirmation's quota: 3 left after the reservation, 1 mail waiting to be sent.
    EXPECT_EQ(store.get_setting("official_email_remaining_count"), "3");
    EXPECT_EQ(store.get_setting("official_email_pending_delivery_count"), "1");
    EXPECT_EQ(official_email_status_text(store), "官方代发：剩余 3，待上传 0，上传中 0，待发送 1");
}

TEST_F(OfficialEmailTest, AMissingPdfEndsItsEntryForGood) {
    const std::string task_id = queued_pdf("甲公司");
    std::filesystem::remove(dir / (task_id + ".pdf"));
    process_official_pdf_uploads(context());
    const auto failed = entry(task_id);
    EXPECT_EQ(failed.status, "failed");
    EXPECT_EQ(failed.last_error, "PDF文件不存在");
    EXPECT_EQ(failed.attempts, 1);
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, UiMessageKind::official_email_status);
    process_official_pdf_uploads(context());
    EXPECT_EQ(entry(task_id).attempts, 1);
    EXPECT_TRUE(logged(AUTHORIZE_PATH).empty());
}

TEST_F(OfficialEmailTest, ARefusedAuthorisationIsRetriedWithTheSameReservation) {
    const std::string task_id = queued_pdf("甲公司");
    add_fault({{"kind", "json_error"},
               {"path", AUTHORIZE_PATH},
               {"times", 1},
               {"json", {{"message", "额度预留无效"}}}});
    process_official_pdf_uploads(context());
    const auto refused = entry(task_id);
    EXPECT_EQ(refused.status, "authorize_failed");
    EXPECT_EQ(refused.last_error, "额度预留无效");
    EXPECT_EQ(texts_of(UiMessageKind::error),
              std::vector<std::string>{"官方代发PDF上传失败: 额度预留无效"});
    EXPECT_EQ(messages().back().kind, UiMessageKind::official_email_status);

    process_official_pdf_uploads(context());
    EXPECT_EQ(entry(task_id).status, "completed");
    const auto sent = logged(AUTHORIZE_PATH);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(body_of(sent[1])["reservation_id"], refused.reservation_id);
    EXPECT_EQ(body_of(sent[1])["sha256"], body_of(sent[0])["sha256"]);
}

TEST_F(OfficialEmailTest, ALostConfirmationIsAskedAgainUnderTheSameKeyBeforeStartingOver) {
    set_service_quota({{"remaining_count", 4}});
    const std::string task_id = queued_pdf("甲公司");
    // The service takes the confirmation, but its answer never arrives.
    add_fault({{"kind", "close"}, {"path", COMPLETE_PATH}, {"after", true}, {"times", 1}});
    process_official_pdf_uploads(context());
    EXPECT_EQ(entry(task_id).status, "complete_failed");

    process_official_pdf_uploads(context());
    EXPECT_EQ(entry(task_id).status, "completed");
    EXPECT_EQ(logged(AUTHORIZE_PATH).size(), 1u);
    const auto confirmations = logged(COMPLETE_PATH);
    ASSERT_EQ(confirmations.size(), 2u);
    EXPECT_EQ(body_of(confirmations[1])["key"], body_of(confirmations[0])["key"]);
    // One mail for the buyer.
    EXPECT_EQ(service_account()["quota"]["pending_delivery_count"], 1);
    EXPECT_EQ(texts_of(UiMessageKind::official_email_uploaded), std::vector<std::string>{task_id});

    // A confirmation the service refuses (it does not know the upload) starts over at once.
    const std::string other = queued_pdf("乙公司");
    add_fault({{"kind", "close"}, {"path", COMPLETE_PATH}, {"times", 1}});
    process_official_pdf_uploads(context());
    EXPECT_EQ(entry(other).status, "complete_failed");
    add_fault({{"kind", "json_error"},
               {"path", COMPLETE_PATH},
               {"times", 1},
               {"json", {{"message", "上传记录不存在"}}}});
    process_official_pdf_uploads(context());
    EXPECT_EQ(entry(other).status, "completed");
    EXPECT_EQ(logged(AUTHORIZE_PATH).size(), 3u);
    EXPECT_EQ(logged(COMPLETE_PATH).size(), 5u);
    EXPECT_EQ(service_account()["quota"]["pending_delivery_count"], 2);
}

TEST_F(OfficialEmailTest, OneRunTakesOneEntryAndAnUnreadableFileIsAnUploadFailure) {
    const std::string older = queued_pdf("甲公司");
    const std::string newer = queued_pdf("乙公司");
    process_official_pdf_uploads(context());
    EXPECT_EQ(entry(older).status, "completed");
    EXPECT_EQ(entry(newer).status, "pending");

    // A folder where the PDF should be: the file cannot be read.
    std::filesystem::remove(dir / (newer + ".pdf"));
    std::filesystem::create_directory(dir / (newer + ".pdf"));
    process_official_pdf_uploads(context());
    EXPECT_EQ(entry(newer).status, "upload_failed");
    const auto errors = texts_of(UiMessageKind::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("官方代发PDF上传异常: ")) << errors[0];
}

TEST_F(OfficialEmailTest, AnUploadLeftInAPhaseByAnEndedClientIsTakenAgain) {
    const std::string stalled = queued_pdf("甲公司");
    const std::string live = queued_pdf("乙公司");
    store.mark_official_pdf_upload_status(stalled, "uploading", "", "old-key");
    store.mark_official_pdf_upload_status(live, "authorizing");
    {
        SQLite::Database db((dir / "client.db").string(), SQLite::OPEN_READWRITE);
        db.exec(
            "UPDATE official_pdf_upload_queue SET updated_at = '2026-01-01T00:00:00+00:00' "
            "WHERE task_id = '" +
            stalled + "'");
    }
    process_official_pdf_uploads(context());
    EXPECT_EQ(entry(stalled).status, "completed");
    EXPECT_EQ(entry(live).status, "authorizing");
    EXPECT_EQ(store.official_pdf_upload_counts().uploading, 1);
}

TEST_F(OfficialEmailTest, OverlappingRunsNeverUploadTheSamePdfTwiceAtOnce) {
    queued_pdf("甲公司");
    run_twice_while_held(AUTHORIZE_PATH, [&] { process_official_pdf_uploads(context()); });
    EXPECT_EQ(logged(AUTHORIZE_PATH).size(), 1u);
    EXPECT_EQ(messages_of(UiMessageKind::official_email_uploaded).size(), 1u);
}

TEST_F(OfficialEmailTest, TheQuotaStepStoresTheQuotaAndAnAbsentLimitAsEmpty) {
    set_service_quota(
        {{"remaining_count", 7}, {"pending_delivery_count", 2}, {"pdf_max_bytes", nullptr}});
    store.set_setting("official_email_pdf_max_bytes", "1024");
    sync_official_email_quota(context());
    EXPECT_EQ(store.get_setting("official_email_remaining_count"), "7");
    EXPECT_EQ(store.get_setting("official_email_pending_delivery_count"), "2");
    EXPECT_EQ(store.get_setting("official_email_pdf_max_bytes", "absent"), "");
    const auto status = messages_of(UiMessageKind::official_email_status);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(record_value(status[0].payload, "remaining_count"), "7");

    add_fault({{"kind", "html_error"}, {"path", "/api/client/official-email/quota/"}});
    sync_official_email_quota(context());
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(store.get_setting("official_email_remaining_count"), "7");
}

}  // namespace
}  // namespace kestrova::sync::testing
