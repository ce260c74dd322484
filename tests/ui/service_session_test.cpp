/*
 * Checks what becomes of a saved session when the client is configured for another service
 * address. First comes the comparison of addresses alone, then its effect on a store that holds a
 * session, a tax configuration and cached regions.
 */
#include "ui/logic/service_session.h"

#include <gtest/gtest.h>

#include "memory_settings.h"
#include "support/temp_dir.h"

namespace kestrova::ui {
namespace {

constexpr const char* CONFIGURED = "http://127.0.0.1:8765";

TEST(ServiceSession, OnlyAnotherRootCounts) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"http://127.0.0.1:8765", false},
        {" http://127.0.0.1:8765/ ", false},
        {"http://api.kestrova.cn", false},  // a legacy root means the configured one
        {"http://127.0.0.1:40123", true},
        {"https://127.0.0.1:8765", true},
    };
    // Blanks around the address and a slash at its end make no difference, while another port or
    // scheme names another service. An empty address counts as no other service.
    for (const auto& [saved, other] : cases) {
        EXPECT_EQ(names_other_service(saved, CONFIGURED), other) << saved;
    }
}

class ServiceSessionStore : public ::testing::Test {
  protected:
    // Every test starts with a session of port 40123, which is not the configured service, and
    // with tax addresses that came with it.
    void SetUp() override {
        store_.save_session("http://127.0.0.1:40123", "测试商户", "password1", "dev-1", "token-1",
                            "商户", true);
        store_.save_tax_config("安徽", "http://127.0.0.1:40124/");
        store_.sync_tax_regions({{.province = "安徽", .tax_url = "http://127.0.0.1:40124/"}});
    }

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    testing::MemorySettings settings_;
};

TEST_F(ServiceSessionStore, ASessionOfAnotherServiceIsDroppedWithItsTaxSiteAddresses) {
    // The configured address is passed with a slash at its end, and the checks below expect it
    // back without one.
    const store::SessionRecord now = session_for_configured_service(
        store_, settings_, store_.load_session(), std::string(CONFIGURED) + "/");
    EXPECT_FALSE(now.logged_in());
    EXPECT_EQ(now.base_url, CONFIGURED);
    EXPECT_EQ(now.username, "测试商户");
    EXPECT_EQ(settings_.values.at("base_url"), CONFIGURED);

    // Loaded again to show that the login was removed from the store and not just from the
    // returned record. The username stays, so the merchant does not have to type it again.
    const store::SessionRecord stored = store_.load_session();
    EXPECT_FALSE(stored.logged_in());
    EXPECT_TRUE(stored.account_name.empty());
    EXPECT_EQ(stored.username, "测试商户");
    // The tax address is checked in the saved configuration and in the region cache, as either
    // could bring the old service's address back.
    EXPECT_EQ(store_.load_tax_config().tax_url, "");
    EXPECT_EQ(store_.load_tax_config().province, "");
    EXPECT_TRUE(store_.list_cached_tax_regions().empty());
    EXPECT_EQ(store_.get_cached_tax_url("安徽"), "");
}

TEST_F(ServiceSessionStore, TheConfiguredServicesSessionStaysWhole) {
    // Replaces the session from SetUp with one of the configured service; the tax data stay as
    // SetUp left them.
    store_.save_session(CONFIGURED, "测试商户", "password1", "dev-1", "token-1", "商户", true);
    const store::SessionRecord now =
        session_for_configured_service(store_, settings_, store_.load_session(), CONFIGURED);
    EXPECT_TRUE(now.logged_in());
    EXPECT_TRUE(store_.load_session().logged_in());
    EXPECT_EQ(store_.load_tax_config().tax_url, "http://127.0.0.1:40124/");
    EXPECT_EQ(store_.list_cached_tax_regions().size(), 1U);
    // A session that already fits must not cause a settings write, not even of the same value.
    EXPECT_TRUE(settings_.writes.empty());
}

}  // namespace
}  // namespace kestrova::ui
