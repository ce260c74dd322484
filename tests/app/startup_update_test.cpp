#include "app/startup_update.h"

#include <gtest/gtest.h>

#include "app/installation_state.h"
#include "core/version.h"
#include "recording_feedback.h"
#include "store/client_store.h"
#include "support/temp_dir.h"

namespace kestrova::app {
namespace {
namespace fs = std::filesystem;

const std::string VERSION_TEXT(core::VERSION);

class StartupUpdate : public ::testing::Test {
  protected:
    test::TempDir root;
    fs::path install = root / "install";
    store::ClientStore store{root / "data" / "client.db"};
    BuildFacts packaged{true, root.path(), install};
    BuildFacts development{false, root.path(), install};

    void SetUp() override { fs::create_directories(install); }

    static UpdateInfoFetcher answering(const std::string& json) {
        return [json](const std::string&) { return nlohmann::json::parse(json); };
    }
    static nlohmann::json unreachable(const std::string&) {
        throw std::runtime_error("网络连接失败: connection refused");
    }
    void mark_abnormal() {
        store.set_setting("update_full_verify_status", "abnormal");
        store.set_setting("update_full_verify_version", VERSION_TEXT);
    }
};

TEST_F(StartupUpdate, AsksTheServiceAtTheSessionAddressAndKeepsItsUpdateAddresses) {
    std::string asked;
    store.set_setting("update_routes_url", "https://old/routes.json");
    const auto decision = check_startup_update(
        store, "https://svc.test",
        [&](const std::string& base_url) {
            asked = base_url;
            return nlohmann::json::parse(
                R"({"latest_version":"9.9.9","manifest_url":" https://u/m.json ","routes_url":"  "})");
        },
        development);
    EXPECT_EQ(asked, "https://svc.test");
    ASSERT_TRUE(decision.has_value());
    EXPECT_TRUE(decision->available);
    EXPECT_EQ(store.get_setting("update_manifest_url"), "https://u/m.json");
    EXPECT_EQ(store.get_setting("update_full_manifest_url"), "https://u/m.json");
    EXPECT_EQ(store.get_setting("update_routes_url"), "https://old/routes.json");  // empty keeps it
}

TEST_F(StartupUpdate, UnreachableServiceGivesNoDecision) {
    EXPECT_FALSE(
        check_startup_update(store, "https://svc.test", unreachable, packaged).has_value());
}

TEST_F(StartupUpdate, AbnormalInstallationWithServiceUnreachableGetsAForcedRepair) {
    mark_abnormal();
    store.set_setting("update_manifest_url", "https://u/m.json");
    store.set_setting("update_routes_url", "https://u/r.json");
    const auto decision = check_startup_update(store, "https://svc.test", unreachable, packaged);
    ASSERT_TRUE(decision.has_value());
    EXPECT_TRUE(decision->available && decision->required && decision->force_full_repair);
    EXPECT_EQ(decision->message, ABNORMAL_UNREACHABLE_MESSAGE);
    EXPECT_EQ(decision->manifest_url, "https://u/m.json");
    EXPECT_EQ(decision->full_manifest_url, "https://u/m.json");
    EXPECT_EQ(decision->routes_url, "https://u/r.json");
    EXPECT_EQ(decision->latest_version, VERSION_TEXT);
    EXPECT_EQ(decision->download_url, "");
    // The launch state left the abnormal mark alone.
    EXPECT_EQ(store.get_setting("update_full_verify_status"), "abnormal");
}

TEST_F(StartupUpdate, AbnormalInstallationTurnsAnyAnswerIntoARequiredRepair) {
    mark_abnormal();
    const auto decision = check_startup_update(
        store, "u", answering(R"({"latest_version":")" + VERSION_TEXT + R"("})"), packaged);
    ASSERT_TRUE(decision.has_value());
    EXPECT_TRUE(decision->available && decision->required && decision->force_full_repair);
    EXPECT_EQ(decision->message, ABNORMAL_REPAIR_MESSAGE);
}

TEST_F(StartupUpdate, LocalTestReleaseSkipsTheCheck) {
    test::write_file(install / LOCAL_TEST_RELEASE_MARKER, "");
    bool asked = false;
    const auto decision = check_startup_update(
        store, "u",
        [&](const std::string&) {
            asked = true;
            return nlohmann::json::object();
        },
        packaged);
    EXPECT_FALSE(decision.has_value());
    EXPECT_FALSE(asked);
    EXPECT_EQ(store.get_setting("update_full_verify_status"), "");
}

TEST_F(StartupUpdate, LaunchStateMakesAnUnverifiedVersionDue) {
    record_launch_state(store, development);
    EXPECT_EQ(store.get_setting("update_full_verify_status"),
              "");  // development builds record nothing
    record_launch_state(store, packaged);
    EXPECT_EQ(store.get_setting("update_full_verify_status"), "updated_not_full_verified");
    EXPECT_EQ(store.get_setting("update_full_verify_version"), VERSION_TEXT);
    store.set_setting("update_full_verify_status", "verified");
    store.set_setting("update_full_verify_verified_version", VERSION_TEXT);
    record_launch_state(store, packaged);
    EXPECT_EQ(store.get_setting("update_full_verify_status"), "verified");
}

TEST(LocalTestRelease, MarkerAloneOrBesideAnInstaller) {
    test::TempDir install;
    EXPECT_FALSE(is_local_test_release_install(install.path()));
    test::write_file(install / LOCAL_TEST_RELEASE_MARKER, "ignored content");
    EXPECT_TRUE(is_local_test_release_install(install.path()));
    EXPECT_FALSE(is_local_test_release_install(BuildFacts{false, install.path(), install.path()}));
    test::write_file(install / "unins000.exe", "");
    EXPECT_FALSE(is_local_test_release_install(install.path()));
    EXPECT_FALSE(fs::exists(install / LOCAL_TEST_RELEASE_MARKER));
}

struct GateCase {
    const char* name;
    bool available;
    bool required;
    bool answer;
    bool ends_startup;
    std::vector<std::string> events;
};

class UpdateGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(UpdateGate, AsksAndStartsAsTheDecisionSays) {
    const GateCase& c = GetParam();
    std::vector<std::string> events;
    test::RecordingFeedback feedback(events, c.answer);
    core::UpdateDecision decision;
    decision.available = c.available;
    decision.required = c.required;
    const bool ends = handle_startup_update(
        decision, "/data", feedback,
        [&](const core::UpdateDecision&, const fs::path& data_dir, StartupFeedback&) {
            events.push_back("start " + data_dir.string());
        });
    EXPECT_EQ(ends, c.ends_startup);
    EXPECT_EQ(events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateGate,
    ::testing::Values(GateCase{"not_available", false, false, true, false, {}},
                      GateCase{"optional_declined",
                               true,
                               false,
                               false,
                               false,
                               {"status 发现新版本，可选择立即更新...", "ask optional"}},
                      GateCase{"optional_accepted",
                               true,
                               false,
                               true,
                               true,
                               {"status 发现新版本，可选择立即更新...", "ask optional",
                                "status 正在准备更新...", "start /data"}},
                      GateCase{"required_declined",
                               true,
                               true,
                               false,
                               true,
                               {"status 发现必须更新的版本...", "ask required "}},
                      GateCase{"required_accepted",
                               true,
                               true,
                               true,
                               true,
                               {"status 发现必须更新的版本...", "ask required ",
                                "status 正在准备更新...", "start /data"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(UpdateGate, NoDecisionOpensTheMainWindow) {
    std::vector<std::string> events;
    test::RecordingFeedback feedback(events, true);
    EXPECT_FALSE(handle_startup_update(std::nullopt, "/data", feedback, nullptr));
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace kestrova::app
