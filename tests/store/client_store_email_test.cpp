#include <gtest/gtest.h>

#include "store/client_store.h"
#include "store/iso_time.h"

#include <map>
#include <set>

#include <SQLiteCpp/Statement.h>
#include "store_test_support.h"

namespace kestrova::store {
namespace {

using model::CloudEmailConfig;
using model::EmailConfig;
using nlohmann::json;
using testing::records;
using testing::StoreFixture;

CloudEmailConfig cloud(const json& sent) { return sent.get<CloudEmailConfig>(); }

// Everything the store has written to disk (the database and its write-ahead log).
std::string database_bytes(const std::filesystem::path& db_path) {
    std::string bytes;
    for (const char* suffix : {"", "-wal"}) {
        std::filesystem::path file = db_path;
        file += suffix;
        if (std::filesystem::exists(file)) bytes += test::read_file(file);
    }
    return bytes;
}

struct OwnProvider {
    std::string provider, address, code, server, port;
    bool ssl;
};

const OwnProvider PROVIDERS[] = {
    {"126", "a@126.com", "code-126", "smtp.126.com", "465", true},
    {"163", "b@163.com", "code-163", "smtp.163.com", "994", true},
    {"qq", "c@qq.com", "code-qq", "smtp.qq.com", "465", true},
    {"自定义", "d@corp.example", "code-custom", "mail.corp.example", "587", false},
    {"future-provider", "e@future.example", "code-future", "smtp.future.example", "25", false},
};

void save(const ClientStore& store, const OwnProvider& p, bool mark = true) {
    store.save_email_config(p.provider, p.address, p.code, p.server, p.port, p.ssl, mark);
}

void expect_profile(const ClientStore& store, const OwnProvider& p) {
    const EmailConfig profile = store.load_email_profile(p.provider);
    EXPECT_EQ(profile.email_address, p.address) << p.provider;
    EXPECT_EQ(profile.email_password, p.code) << p.provider;
    EXPECT_EQ(profile.email_smtp_server, p.server) << p.provider;
    EXPECT_EQ(profile.email_smtp_port, p.port) << p.provider;
    EXPECT_EQ(profile.email_use_ssl, p.ssl ? "1" : "0") << p.provider;
}

TEST(ClientStoreEmail, SavedConfigIsPendingEncryptedAndUploadedWithoutPassword) {
    StoreFixture fixture;
    save(fixture.store(), PROVIDERS[0]);
    EXPECT_TRUE(fixture.store().get_setting("email_password").starts_with("gAAAAA"));
    EXPECT_EQ(database_bytes(fixture.db_path()).find("code-126"), std::string::npos);
    const auto pending = fixture.store().get_pending_email_config_sync();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(*pending, (CloudEmailConfig{"126", "a@126.com", "smtp.126.com", "465", true}));

    const ClientStore reopened(fixture.db_path());
    const EmailConfig active = reopened.load_email_config();
    EXPECT_EQ(active.email_smtp_server, "smtp.126.com");
    EXPECT_EQ(active.email_password, "code-126");
    // Saving without a password keeps the stored one.
    reopened.save_email_config("126", "new@126.com", "", "smtp.126.com", "465", true);
    EXPECT_EQ(reopened.load_email_config().email_password, "code-126");
}

TEST(ClientStoreEmail, FailedUploadsBackOffAndSavesResetThem) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    save(store, PROVIDERS[0]);
    const auto before = iso_now();
    store.mark_email_config_sync_failed("network down");
    EXPECT_EQ(store.get_setting("email_sync_status"), "sync_failed");
    EXPECT_EQ(store.get_setting("email_sync_attempts"), "1");
    EXPECT_EQ(store.get_setting("email_sync_last_error"), "network down");
    EXPECT_FALSE(store.get_pending_email_config_sync().has_value());
    const auto next = parse_iso_time(store.get_setting("email_sync_next_attempt_at"));
    ASSERT_TRUE(next.has_value());
    EXPECT_GE(*next - before, std::chrono::seconds(59));
    EXPECT_LE(*next - before, std::chrono::seconds(62));

    // Growing delay: 60, 120, ... then an hour for every further failure.
    const int expected_delays[] = {120, 240, 480, 960, 1920, 3600, 3600, 3600};
    for (const int delay : expected_delays) {
        const auto start = iso_now();
        store.mark_email_config_sync_failed("again");
        const auto due = *parse_iso_time(store.get_setting("email_sync_next_attempt_at"));
        EXPECT_GE(due - start, std::chrono::seconds(delay - 1)) << delay;
        EXPECT_LE(due - start, std::chrono::seconds(delay + 2)) << delay;
    }
    // A malformed attempt count counts as 0; a malformed time never blocks.
    store.set_setting("email_sync_attempts", "many");
    store.mark_email_config_sync_failed(std::string(2000, 'x'));
    EXPECT_EQ(store.get_setting("email_sync_attempts"), "1");
    EXPECT_EQ(store.get_setting("email_sync_last_error").size(), 1000U);
    // The largest count an int holds still grows by one and waits the full hour.
    store.set_setting("email_sync_attempts", "2147483647");
    const auto start = iso_now();
    store.mark_email_config_sync_failed("again");
    EXPECT_EQ(store.get_setting("email_sync_attempts"), "2147483648");
    const auto due = *parse_iso_time(store.get_setting("email_sync_next_attempt_at"));
    EXPECT_GE(due - start, std::chrono::seconds(3599));
    EXPECT_LE(due - start, std::chrono::seconds(3602));
    store.set_setting("email_sync_next_attempt_at", "soon");
    EXPECT_TRUE(store.get_pending_email_config_sync().has_value());

    save(store, PROVIDERS[1], false);
    store.mark_email_config_synced();
    EXPECT_FALSE(store.get_pending_email_config_sync().has_value());
    EXPECT_EQ(store.load_email_config().email_password, "code-163");
    EXPECT_FALSE(store.get_setting("email_synced_at").empty());
}

TEST(ClientStoreEmail, SwitchingToOfficialAndBackLosesNoProfile) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    for (const OwnProvider& p : PROVIDERS) save(store, p);
    store.save_email_config("official", "ignored@x", "ignored", "ignored", "1", true);
    const EmailConfig active = store.load_email_config();
    EXPECT_TRUE(active.is_official());
    EXPECT_EQ(active.email_address, "");
    EXPECT_EQ(active.email_password, "");
    for (const OwnProvider& p : PROVIDERS) expect_profile(store, p);
    const auto pending = store.get_pending_email_config_sync();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(*pending, (CloudEmailConfig{"official", "", "", "", true}));
    // And back: the profile of "qq" becomes active unchanged.
    const EmailConfig qq = store.load_email_profile("qq");
    store.save_email_config("qq", qq.email_address, "", qq.email_smtp_server, qq.email_smtp_port,
                            true);
    EXPECT_EQ(store.load_email_config().email_password, "code-qq");
}

TEST(ClientStoreEmail, SingleLegacyConfigurationBecomesAProfileWhenSwitchingToOfficial) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    // As an earlier release left it: only the active keys, the code encrypted with the same key.
    const crypto::CredentialCrypto crypto(fixture.data_dir());
    store.set_setting("email_provider", "qq");
    store.set_setting("email_address", "legacy@qq.com");
    store.set_setting("email_password", crypto.encrypt("legacy-code"));
    store.set_setting("email_smtp_server", "smtp.qq.com");
    store.set_setting("email_smtp_port", "465");
    // Before the switch the legacy keys already serve as the profile.
    EXPECT_EQ(store.load_email_profile("qq").email_password, "legacy-code");
    store.save_email_config("official", "", "", "", "", true);
    expect_profile(store,
                   OwnProvider{"qq", "legacy@qq.com", "legacy-code", "smtp.qq.com", "465", true});
    EXPECT_EQ(store.get_setting("email_self_provider"), "qq");
}

TEST(ClientStoreEmail, ImportsKeepLocalAuthorisationCodes) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    save(store, PROVIDERS[0]);
    save(store, PROVIDERS[2]);
    save(store, PROVIDERS[3]);
    EXPECT_TRUE(store.import_email_config_from_cloud(cloud({{"provider", "126"},
                                                            {"email_address", "new@126.com"},
                                                            {"smtp_server", "smtp.126.com"},
                                                            {"smtp_port", 465}})));
    EmailConfig active = store.load_email_config();
    EXPECT_EQ(active.email_provider, "126");
    EXPECT_EQ(active.email_address, "new@126.com");
    EXPECT_EQ(active.email_password, "code-126");
    EXPECT_EQ(active.email_smtp_port, "465");
    EXPECT_FALSE(store.get_pending_email_config_sync().has_value());
    expect_profile(store, PROVIDERS[2]);
    expect_profile(store, PROVIDERS[3]);

    EXPECT_TRUE(store.import_email_config_from_cloud(cloud({{"provider", "官方邮件代发"}})));
    EXPECT_TRUE(store.load_email_config().is_official());
    EXPECT_EQ(store.load_email_profile("126").email_password, "code-126");
    expect_profile(store, PROVIDERS[3]);

    // No provider: nothing changes.
    save(store, PROVIDERS[2]);
    EXPECT_FALSE(store.import_email_config_from_cloud(
        cloud({{"provider", "  "}, {"email_address", "x@y"}})));
    EXPECT_FALSE(store.import_email_config_from_cloud(cloud(json("not an object"))));
    EXPECT_EQ(store.load_email_config().email_provider, "qq");
    EXPECT_EQ(store.load_email_config().email_password, "code-qq");
}

TEST(ClientStoreEmail, ImportingAListMakesTheActiveProviderActive) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    save(store, PROVIDERS[0]);
    save(store, PROVIDERS[2]);
    save(store, PROVIDERS[3]);
    const json configs = json::array({
        {{"provider", "126"},
         {"email_address", "srv@126.com"},
         {"smtp_server", "smtp.126.com"},
         {"smtp_port", "465"},
         {"is_active", false}},
        {{"provider", "qq"},
         {"email_address", "c@qq.com"},
         {"smtp_server", "smtp.qq.com"},
         {"smtp_port", "465"},
         {"is_active", true}},
        {{"provider", "自定义"},
         {"email_address", "d@corp.example"},
         {"smtp_server", "mail.corp.example"},
         {"smtp_port", 2525},
         {"use_ssl", false},
         {"is_active", false}},
        "junk",
        {{"provider", ""}},
    });
    EXPECT_EQ(store.import_email_configs_from_cloud(records<CloudEmailConfig>(configs),
                                                    cloud({{"provider", "qq"}})),
              3);
    const EmailConfig active = store.load_email_config();
    EXPECT_EQ(active.email_provider, "qq");
    EXPECT_EQ(active.email_password, "code-qq");
    const EmailConfig p126 = store.load_email_profile("126");
    EXPECT_EQ(p126.email_address, "srv@126.com");
    EXPECT_EQ(p126.email_password, "code-126");
    const EmailConfig custom = store.load_email_profile("自定义");
    EXPECT_EQ(custom.email_smtp_port, "2525");
    EXPECT_EQ(custom.email_use_ssl, "0");
    EXPECT_EQ(custom.email_password, "code-custom");
    EXPECT_FALSE(store.get_pending_email_config_sync().has_value());

    // The official mailbox named active keeps the TLS choice it was imported with.
    EXPECT_EQ(store.import_email_configs_from_cloud(
                  records<CloudEmailConfig>(
                      json::array({{{"provider", "qq"}, {"is_active", false}},
                                   {{"provider", "官方邮件代发"}, {"use_ssl", false}}})),
                  cloud({{"provider", "official"}})),
              2);
    EXPECT_TRUE(store.load_email_config().is_official());
    EXPECT_EQ(store.get_setting("email_use_ssl"), "0");
    EXPECT_EQ(store.load_email_profile("qq").email_password, "code-qq");
}

TEST(ClientStoreEmail, UploadQueueKeepsOneEntryPerTaskAndCountsByGroup) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    EXPECT_EQ(store.official_pdf_upload_counts(), (OfficialPdfUploadCounts{0, 0, 0, 0}));
    store.queue_official_pdf_upload("t-1", "/pdf/a.pdf", "a.pdf", 100, "aa", "res-1");
    store.queue_official_pdf_upload("t-1", "/pdf/b.pdf", "b.pdf", 200, "bb", "res-2");
    auto waiting = store.list_official_pdf_uploads_for_processing(10);
    ASSERT_EQ(waiting.size(), 1U);
    EXPECT_EQ(waiting[0].file_size, 200);
    EXPECT_EQ(waiting[0].reservation_id, "res-2");
    EXPECT_EQ(waiting[0].status, "pending");

    store.mark_official_pdf_upload_status("t-1", "upload_failed", "network");
    waiting = store.list_official_pdf_uploads_for_processing();
    ASSERT_EQ(waiting.size(), 1U);
    EXPECT_EQ(waiting[0].attempts, 1);
    EXPECT_EQ(waiting[0].last_error, "network");
    EXPECT_EQ(store.official_pdf_upload_counts().waiting, 1);

    store.mark_official_pdf_upload_status("t-1", "completing", "", "key/1.pdf");
    EXPECT_TRUE(store.list_official_pdf_uploads_for_processing().empty());
    EXPECT_EQ(store.official_pdf_upload_counts(), (OfficialPdfUploadCounts{0, 1, 0, 0}));
    store.mark_official_pdf_upload_status("t-1", "completed");
    EXPECT_EQ(store.official_pdf_upload_counts(), (OfficialPdfUploadCounts{0, 0, 0, 0}));
    // A finished upload stays finished when queued again.
    store.queue_official_pdf_upload("t-1", "/pdf/c.pdf", "c.pdf", 300, "cc", "res-3");
    EXPECT_TRUE(store.list_official_pdf_uploads_for_processing().empty());

    store.queue_official_pdf_upload("t-2", "/pdf/d.pdf", "d.pdf", 1, "dd", "res-4");
    store.queue_official_pdf_upload("t-3", "/pdf/e.pdf", "e.pdf", 1, "ee", "res-5");
    store.mark_official_pdf_upload_status("t-3", "failed", "PDF missing");
    EXPECT_EQ(store.official_pdf_upload_counts(), (OfficialPdfUploadCounts{1, 0, 0, 1}));
    ASSERT_EQ(store.list_official_pdf_uploads_for_processing().size(), 1U);
    EXPECT_EQ(store.list_official_pdf_uploads_for_processing()[0].task_id, "t-2");
}

// One entry the service keeps refusing goes behind the others instead of blocking every later
// official mail.
TEST(ClientStoreEmail, AFailingUploadMovesBehindTheOthers) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    for (const char* task : {"t-1", "t-2", "t-3"})
        store.queue_official_pdf_upload(task, "/pdf/x.pdf", "x.pdf", 1, "aa", "res");
    std::vector<std::string> taken;
    for (int run = 0; run < 4; ++run) {
        const auto next = store.list_official_pdf_uploads_for_processing();
        ASSERT_EQ(next.size(), 1U);
        taken.push_back(next[0].task_id);
        store.mark_official_pdf_upload_status(next[0].task_id, "authorize_failed", "拒绝");
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"t-1", "t-2", "t-3", "t-1"}));
}

// An upload left mid-phase when the client ended returns to processing once it has not moved for
// the given time, as its phase's failure; a recent one is left alone (it may still be running).
TEST(ClientStoreEmail, StalledUploadsReturnToProcessing) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    const struct {
        const char* task;
        const char* phase;
        const char* updated_at;
    } entries[] = {
        {"t-auth", "authorizing", "2026-01-01T00:00:00+00:00"},
        {"t-up", "uploading", "2026-01-01T00:00:00+00:00"},
        {"t-done", "completing", "garbled"},
        {"t-recent", "uploading", ""},  // set to now below
        {"t-waiting", "upload_failed", "2026-01-01T00:00:00+00:00"},
        {"t-finished", "completed", "2026-01-01T00:00:00+00:00"},
    };
    for (const auto& e : entries) {
        store.queue_official_pdf_upload(e.task, "/pdf/x.pdf", "x.pdf", 1, "aa", "res");
        store.mark_official_pdf_upload_status(e.task, e.phase, "", "key");
        if (*e.updated_at != '\0') {
            SQLite::Database raw = fixture.raw();
            SQLite::Statement age(raw,
                                  "UPDATE official_pdf_upload_queue SET updated_at = ? WHERE "
                                  "task_id = ?");
            age.bind(1, e.updated_at);
            age.bind(2, e.task);
            age.exec();
        }
    }
    const auto requeued = store.requeue_stalled_official_pdf_uploads(std::chrono::minutes(10));
    EXPECT_EQ(std::set<std::string>(requeued.begin(), requeued.end()),
              (std::set<std::string>{"t-auth", "t-up", "t-done"}));
    std::map<std::string, OfficialPdfUpload> by_task;
    for (const auto& upload : store.list_official_pdf_uploads_for_processing(10))
        by_task[upload.task_id] = upload;
    ASSERT_EQ(by_task.size(), 4U);
    EXPECT_EQ(by_task["t-auth"].status, "authorize_failed");
    EXPECT_EQ(by_task["t-up"].status, "upload_failed");
    EXPECT_EQ(by_task["t-done"].status, "complete_failed");
    EXPECT_EQ(by_task["t-up"].attempts, 1);
    EXPECT_EQ(by_task["t-up"].qiniu_key, "key");
    EXPECT_FALSE(by_task["t-up"].last_error.empty());
    EXPECT_EQ(by_task["t-waiting"].attempts, 0);
    EXPECT_EQ(store.official_pdf_upload_counts().uploading, 1);  // t-recent
    EXPECT_TRUE(store.requeue_stalled_official_pdf_uploads(std::chrono::minutes(10)).empty());
}

// Every PDF an upload entry still needs stays protected from the retention clean-up, whichever
// phase the entry is in; finished entries (sent, or given up because the file was gone) protect
// nothing.
TEST(ClientStoreEmail, UnfinishedUploadsProtectTheirPdfs) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    EXPECT_TRUE(store.protected_pdf_paths().empty());
    const struct {
        const char* status;
        bool is_protected;
    } entries[] = {
        {"pending", true},         {"authorizing", true},   {"authorize_failed", true},
        {"uploading", true},       {"upload_failed", true}, {"completing", true},
        {"complete_failed", true}, {"uploaded", true},      {"completed", false},
        {"failed", false},
    };
    std::set<std::string> expected;
    for (const auto& e : entries) {
        const std::string task = std::string("t-") + e.status;
        const std::string path = "/data/fapiao_pdf/2026-01-01/" + task + "-发票.pdf";
        store.queue_official_pdf_upload(task, path, task + ".pdf", 1, "aa", "res");
        if (std::string(e.status) != "pending")
            store.mark_official_pdf_upload_status(task, e.status);
        if (e.is_protected) expected.insert(path);
    }
    EXPECT_EQ(store.protected_pdf_paths(), expected);

    // Queued again with a newer file, a finished entry points at that file until it is sent.
    store.queue_official_pdf_upload("t-failed", "/data/fapiao_pdf/new.pdf", "new.pdf", 1, "bb",
                                    "res-2");
    EXPECT_TRUE(store.protected_pdf_paths().count("/data/fapiao_pdf/new.pdf"));
}

TEST(ClientStoreEmail, OfficialQuotaIsStoredAsTextWithAnAbsentRemainderEmpty) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.save_official_email_quota({.remaining_count = 12, .pending_delivery_count = 3});
    EXPECT_EQ(store.get_setting(OFFICIAL_EMAIL_REMAINING_COUNT_KEY), "12");
    EXPECT_EQ(store.get_setting(OFFICIAL_EMAIL_PENDING_DELIVERY_COUNT_KEY), "3");
    store.save_official_email_quota({});
    EXPECT_EQ(store.get_setting(OFFICIAL_EMAIL_REMAINING_COUNT_KEY, "--"), "");
    EXPECT_EQ(store.get_setting(OFFICIAL_EMAIL_PENDING_DELIVERY_COUNT_KEY), "0");
    // The size limit is written only when asked for: an upload's quota answer leaves it as it was.
    store.save_official_email_quota({.pdf_max_bytes = 1024}, true);
    store.save_official_email_quota({.pdf_max_bytes = 9});
    EXPECT_EQ(store.get_setting(OFFICIAL_EMAIL_PDF_MAX_BYTES_KEY), "1024");
    store.save_official_email_quota({}, true);
    EXPECT_EQ(store.get_setting(OFFICIAL_EMAIL_PDF_MAX_BYTES_KEY, "--"), "");
}

}  // namespace
}  // namespace kestrova::store
