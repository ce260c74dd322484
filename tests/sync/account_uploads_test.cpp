#include <thread>

#include "core/clock.h"
#include "sync/account_uploads.h"
#include "sync/announcement_sync.h"
#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using nlohmann::json;

constexpr const char* EMAIL_PATH = "/api/client/email-config/";
constexpr const char* SECRET_CODE = "auth-code-3f9a";

class AccountUploadsTest : public SyncFixture {
  protected:
    json service_subject() const { return service_account().at("subjects").at(subject_id); }
    std::string update_path() const { return "/api/client/subjects/" + subject_id + "/update/"; }

    void save_own_mailbox(const std::string& address) const {
        store.save_email_config("126", address, SECRET_CODE, "smtp.126.com", "465", true);
    }
};

TEST_F(AccountUploadsTest, FlaggedBankDataGoesUpAndAFailedUploadStaysFlagged) {
    store.update_subject_cache(subject_id, "建设银行合肥分行", "6217000000000000", true);
    add_fault({{"kind", "html_error"}, {"path", update_path()}, {"times", 1}});
    sync_subject_updates(context());
    ASSERT_EQ(store.get_pending_subject_updates().size(), 1u);
    EXPECT_EQ(service_subject()["bank_name"], "工商银行");

    sync_subject_updates(context());
    EXPECT_TRUE(store.get_pending_subject_updates().empty());
    const json subject = service_subject();
    EXPECT_EQ(subject["bank_name"], "建设银行合肥分行");
    EXPECT_EQ(subject["bank_account"], "6217000000000000");
    EXPECT_EQ(subject["bank_info_preset"], true);
    EXPECT_EQ(logged(update_path()).size(), 2u);
    EXPECT_TRUE(messages().empty());
}

TEST_F(AccountUploadsTest, BankDataChangedDuringItsUploadStaysFlaggedForTheNext) {
    store.update_subject_cache(subject_id, "建设银行合肥分行", "6217000000000000", false);
    add_fault({{"kind", "hold"}, {"path", update_path()}, {"times", 1}});
    std::thread upload([&] { sync_subject_updates(context()); });
    wait_for_held(1);
    store.update_subject_cache(subject_id, "农业银行", "6228000000000000", false);
    sandbox.control("POST", "faults/release", json::object());
    upload.join();
    ASSERT_EQ(store.get_pending_subject_updates().size(), 1u);

    sync_subject_updates(context());
    EXPECT_TRUE(store.get_pending_subject_updates().empty());
    EXPECT_EQ(service_subject()["bank_name"], "农业银行");
}

TEST_F(AccountUploadsTest, TheEmailConfigurationGoesUpWithoutItsPassword) {
    save_own_mailbox("shop@126.com");
    sync_email_config(context());
    const auto sent = logged(EMAIL_PATH);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(body_of(sent[0]), (json{{"provider", "126"},
                                      {"email_address", "shop@126.com"},
                                      {"smtp_server", "smtp.126.com"},
                                      {"smtp_port", "465"},
                                      {"use_ssl", true}}));
    EXPECT_EQ(sent[0]["body"].get<std::string>().find(SECRET_CODE), std::string::npos);
    EXPECT_EQ(store.get_setting("email_sync_status"), "synced");
    EXPECT_EQ(store.load_email_config().email_password, SECRET_CODE);

    // Nothing waits: nothing is sent.
    sync_email_config(context());
    EXPECT_EQ(logged(EMAIL_PATH).size(), 1u);

    store.save_email_config("official", "", "", "", "", true);
    sync_email_config(context());
    EXPECT_EQ(body_of(logged(EMAIL_PATH).back()), (json{{"provider", "official"},
                                                        {"email_address", ""},
                                                        {"smtp_server", ""},
                                                        {"smtp_port", ""},
                                                        {"use_ssl", true}}));
}

TEST_F(AccountUploadsTest, FailedUploadsBackOffAndAConfigurationSavedMeanwhileGoesNext) {
    save_own_mailbox("shop@126.com");
    add_fault({{"kind", "html_error"}, {"path", EMAIL_PATH}, {"times", 2}});
    sync_email_config(context());
    EXPECT_EQ(store.get_setting("email_sync_status"), "sync_failed");
    sync_email_config(context());
    EXPECT_EQ(logged(EMAIL_PATH).size(), 1u) << "retried before its delay";

    // The delay passed: the second failure doubles it.
    store.set_setting("email_sync_next_attempt_at", "2000-01-01T00:00:00+00:00");
    sync_email_config(context());
    EXPECT_EQ(logged(EMAIL_PATH).size(), 2u);
    EXPECT_EQ(store.get_setting("email_sync_attempts"), "2");
    EXPECT_GT(store.get_setting("email_sync_next_attempt_at"),
              core::format_iso_utc(std::chrono::system_clock::now() + std::chrono::seconds(110)));

    store.set_setting("email_sync_next_attempt_at", "2000-01-01T00:00:00+00:00");
    add_fault({{"kind", "hold"}, {"path", EMAIL_PATH}, {"times", 1}});
    std::thread upload([&] { sync_email_config(context()); });
    wait_for_held(1);
    save_own_mailbox("finance@126.com");
    sandbox.control("POST", "faults/release", json::object());
    upload.join();
    EXPECT_EQ(store.get_setting("email_sync_status"), "pending");
    sync_email_config(context());
    EXPECT_EQ(body_of(logged(EMAIL_PATH).back())["email_address"], "finance@126.com");
    EXPECT_EQ(store.get_setting("email_sync_status"), "synced");
}

TEST_F(AccountUploadsTest, AnnouncementsReplaceTheCacheAndAFailureKeepsIt) {
    sync_sidebar_announcements(context());
    ASSERT_EQ(store.list_sidebar_announcements().size(), 1u);
    EXPECT_EQ(messages_of(UiMessageKind::sidebar_announcements_synced).size(), 1u);
    EXPECT_EQ(texts_of(UiMessageKind::sidebar_announcements_synced)[0], "1");

    add_fault({{"kind", "close"}, {"path", "/api/client/sidebar-announcements/"}});
    sync_sidebar_announcements(context());
    EXPECT_EQ(store.list_sidebar_announcements().size(), 1u);
    EXPECT_EQ(messages().size(), 1u);
}

}  // namespace
}  // namespace kestrova::sync::testing
