#include <gtest/gtest.h>

#include <regex>

#include <SQLiteCpp/Statement.h>

#include "store/client_store.h"
#include "store_test_support.h"

namespace kestrova::store {
namespace {

using testing::StoreFixture;

TEST(ClientStoreSettings, DefaultsReplacementAndEmptyValues) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    EXPECT_EQ(store.get_setting("never_written"), "");
    EXPECT_EQ(store.get_setting("never_written", "180"), "180");
    store.set_setting("history_pdf_retention_days", "30");
    store.set_setting("history_pdf_retention_days", "90");
    EXPECT_EQ(store.get_setting("history_pdf_retention_days", "180"), "90");
    store.set_setting("support_note", "");
    EXPECT_EQ(store.get_setting("support_note", "fallback"), "");

    // Keys and values are data, never SQL.
    const std::string odd_key = "x'); DROP TABLE settings; --";
    store.set_setting(odd_key, "值'\"\n");
    EXPECT_EQ(store.get_setting(odd_key), "值'\"\n");

    SQLite::Database raw = fixture.raw();
    SQLite::Statement count(
        raw, "SELECT COUNT(*) FROM settings WHERE key = 'history_pdf_retention_days'");
    ASSERT_TRUE(count.executeStep());
    EXPECT_EQ(count.getColumn(0).getInt(), 1);
}

TEST(ClientStoreSession, SavesSecretsEncryptedAndLoadsThemInClear) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    EXPECT_FALSE(store.load_session().logged_in());
    store.save_session("https://api.example", "merchant", "pa55-密码", "dev-1", "token-xyz", "张三",
                       true);

    const SessionRecord session = store.load_session();
    EXPECT_EQ(session.base_url, "https://api.example");
    EXPECT_EQ(session.username, "merchant");
    EXPECT_EQ(session.password, "pa55-密码");
    EXPECT_EQ(session.remember_password, "1");
    EXPECT_EQ(session.device_id, "dev-1");
    EXPECT_EQ(session.device_token, "token-xyz");
    EXPECT_EQ(session.account_name, "张三");
    EXPECT_TRUE(session.logged_in());

    // In the file the secrets are tokens, not clear text.
    const std::string stored_password = store.get_setting("password");
    const std::string stored_token = store.get_setting("device_token");
    EXPECT_TRUE(stored_password.starts_with("gAAAAA")) << stored_password;
    EXPECT_TRUE(stored_token.starts_with("gAAAAA")) << stored_token;
    const std::string file = test::read_file(fixture.db_path());
    EXPECT_EQ(file.find("pa55"), std::string::npos);
    EXPECT_EQ(file.find("token-xyz"), std::string::npos);
}

TEST(ClientStoreSession, UnrememberedPasswordIsNotStored) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.save_session("https://api.example", "merchant", "secret", "dev-1", "token", "acct",
                       false);
    EXPECT_EQ(store.get_setting("password", "absent"), "");
    EXPECT_EQ(store.get_setting("remember_password"), "0");
    EXPECT_EQ(store.load_session().password, "");
    EXPECT_TRUE(store.load_session().logged_in());
}

TEST(ClientStoreSession, ClearTextTokenOfEarlierReleasesIsUsedUnchanged) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.set_setting("device_id", "dev-1");
    store.set_setting("device_token", "legacy-clear-token");
    EXPECT_EQ(store.load_session().device_token, "legacy-clear-token");
    EXPECT_TRUE(store.load_session().logged_in());
}

TEST(ClientStoreSession, ClearKeepsPrefillAndOptionallyTheSavedPassword) {
    const struct {
        bool clear_saved_password;
        bool password_kept;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        StoreFixture fixture;
        const ClientStore& store = fixture.store();
        store.save_session("https://api.example", "merchant", "secret", "dev-1", "token", "acct",
                           true);
        store.clear_session(c.clear_saved_password);
        const SessionRecord session = store.load_session();
        EXPECT_FALSE(session.logged_in());
        EXPECT_EQ(session.device_id, "");
        EXPECT_EQ(session.device_token, "");
        EXPECT_EQ(session.account_name, "");
        EXPECT_EQ(session.base_url, "https://api.example");
        EXPECT_EQ(session.username, "merchant");
        EXPECT_EQ(session.password, c.password_kept ? "secret" : "");
        EXPECT_EQ(session.remember_password, c.password_kept ? "1" : "");
    }
}

TEST(ClientStoreSession, LostKeyMakesSecretsUnreadableButKeepsEverythingElse) {
    StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.save_session("https://api.example", "merchant", "secret", "dev-1", "token", "acct", true);
    std::filesystem::remove(fixture.data_dir() / ".secret_key");
    const ClientStore reopened(fixture.db_path());
    const SessionRecord session = reopened.load_session();
    EXPECT_EQ(session.password, "");
    EXPECT_EQ(session.username, "merchant");
    EXPECT_EQ(session.device_id, "dev-1");
    // The undecryptable token is handed on unchanged; the service refuses it and the user logs in.
    EXPECT_EQ(session.device_token, store.get_setting("device_token"));
}

TEST(ClientStoreIdentity, DeviceUidIsCreatedOnceAndSurvivesReopenAndLogout) {
    StoreFixture fixture;
    const std::string uid = fixture.store().get_or_create_device_uid();
    EXPECT_TRUE(std::regex_match(
        uid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    fixture.store().clear_session(true);
    const ClientStore reopened(fixture.db_path());
    EXPECT_EQ(reopened.get_or_create_device_uid(), uid);
    // A stored UID with blanks around it is trimmed; a blank one is replaced.
    reopened.set_setting("device_uid", "  kept-uid \n");
    EXPECT_EQ(reopened.get_or_create_device_uid(), "kept-uid");
    reopened.set_setting("device_uid", "   ");
    const std::string fresh = reopened.get_or_create_device_uid();
    EXPECT_EQ(fresh.size(), 36U);
    EXPECT_EQ(reopened.get_setting("device_uid"), fresh);
}

TEST(ClientStoreIdentity, TaxConfigRoundTrips) {
    StoreFixture fixture;
    EXPECT_EQ(fixture.store().load_tax_config().province, "");
    fixture.store().save_tax_config("广东", "https://etax.guangdong.example/");
    const model::TaxConfig config = fixture.store().load_tax_config();
    EXPECT_EQ(config.province, "广东");
    EXPECT_EQ(config.tax_url, "https://etax.guangdong.example/");
    EXPECT_EQ(fixture.store().get_setting("tax_province"), "广东");
}

}  // namespace
}  // namespace kestrova::store
