// From the background verification to the forced repair: a packaged installation whose files were
// changed, removed and resized is marked abnormal, and the next start demands a full repair and
// hands it to the wizard as one.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "app/installation_state.h"
#include "app/startup_update.h"
#include "app/update_shell.h"
#include "app/update_wiring.h"
#include "core/version.h"
#include "recording_feedback.h"
#include "store/client_store.h"
#include "support/release_folders.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "ui/logic/full_verification.h"
#include "update/update_questions.h"
#include "update/verification_state.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string VERSION_TEXT(core::VERSION);

TEST(VerificationRepair, AlteredFilesMakeTheNextStartAForcedFullRepair) {
    test::TempDir dir;
    test::ServiceSandbox sandbox;
    test::ReleaseShelf shelf(sandbox, dir / "shelf", sandbox.http_url());
    const fs::path install = dir / "install";
    const fs::path data = dir / "data";
    test::write_tree(install, update::release_testing::release_one());
    shelf.publish_release(install, VERSION_TEXT);
    sandbox.control("POST", "latest_version", shelf.latest_version_answer(VERSION_TEXT));
    const BuildFacts build{true, dir.path(), install};
    store::ClientStore store(data / "client.db");

    // This launch: the answer's addresses are kept and the new version is due for verification.
    const UpdateInfoFetcher fetcher = service_update_info_fetcher();
    EXPECT_FALSE(check_startup_update(store, sandbox.http_url(), fetcher, build)->available);
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_DUE);

    test::write_file(install / "readme.txt", "readme 0.2.7X");  // same size, other bytes
    fs::remove(install / update::release_testing::key_file(1));
    test::write_file(install / "docs/old.txt", "resized");
    ui::StoreSettings<store::ClientStore> settings(store);
    ui::run_full_verification(settings, install, update::fetch_json_with(5s), {});

    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_ABNORMAL);
    EXPECT_EQ(
        store.get_setting(update::VERIFY_ABNORMAL_FILES),
        "[{\"path\":\"" + update::release_testing::key_file(1) +
            "\",\"reason\":\"missing\"},{\"path\":\"docs/old.txt\",\"reason\":\"size_mismatch\"},"
            "{\"path\":\"readme.txt\",\"reason\":\"sha256_mismatch\"}]");
    EXPECT_TRUE(installation_marked_abnormal(store, build));

    // The next start: the answer offers nothing new, yet the client must be repaired.
    const auto decision = check_startup_update(store, sandbox.http_url(), fetcher, build);
    ASSERT_TRUE(decision.has_value());
    EXPECT_TRUE(decision->available);
    EXPECT_TRUE(decision->required);
    EXPECT_TRUE(decision->force_full_repair);
    EXPECT_EQ(decision->message, update::ABNORMAL_REPAIR_MESSAGE);
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_ABNORMAL);

    std::vector<std::string> events;
    test::RecordingFeedback feedback(events, true);
    std::optional<UpdateWizardRequest> started;
    UpdateShellDependencies shell;
    shell.build = build;
    shell.open_url = [](const std::string&) { return true; };
    shell.start_update_wizard = [&](const UpdateWizardRequest& request) { started = request; };
    EXPECT_TRUE(handle_startup_update(
        decision, data, feedback,
        [&](const core::UpdateDecision& d, const fs::path& data_dir, StartupFeedback& f) {
            start_update_from_shell(d, data_dir, f, shell);
        }));
    EXPECT_EQ(events.at(1), "ask required " + std::string(update::ABNORMAL_REPAIR_MESSAGE));
    ASSERT_TRUE(started.has_value());
    EXPECT_TRUE(started->force_full_repair);
    EXPECT_EQ(started->full_manifest_url, shelf.manifest_url(VERSION_TEXT));
}

}  // namespace
}  // namespace kestrova::app
