// The client's preparation of an update: which wizard starts, brought up to date how, with which
// command line. Releases are published into the sandbox from real folders.
#include "update/wizard_launch.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "support/release_folders.h"
#include "support/update_scenario.h"
#include "update/manifest.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;
using namespace release_testing;
using test::read_file;

class WizardLaunch : public ::testing::Test {
  protected:
    test::UpdateScenario scenario;
    test::ServiceSandbox& sandbox = scenario.sandbox;
    test::ReleaseShelf& shelf = scenario.shelf;
    fs::path install = scenario.install;
    fs::path staging_root = scenario.staging_root;
    std::vector<std::string> progress;
    std::vector<std::vector<std::string>> started;

    // Release 0.2.76 drops docs/old.txt and makes the changes.
    void publish(std::map<std::string, std::string> changes) {
        changes["docs/old.txt"] = "";
        scenario.publish(changes);
        fs::permissions(install / UPDATER_EXE_NAME, fs::perms::owner_exec, fs::perm_options::add);
    }

    UpdateWizardRequest request(bool force_full_repair = false) {
        UpdateWizardRequest r;
        static_cast<UpdateParameters&>(r) = scenario.parameters();
        r.force_full_repair = force_full_repair;
        r.progress = [this](const std::string& message) { progress.push_back(message); };
        return r;
    }

    void launch(const UpdateWizardRequest& r) {
        WizardLaunchServices services;
        services.own_pid = 4242;
        services.start_process = [this](const std::vector<std::string>& argv) {
            started.push_back(argv);
        };
        start_update_wizard(r, services);
    }
};

TEST_F(WizardLaunch, ARouteThatTouchesTheRuntimeStartsThePrivateCopyBroughtToTheNewVersion) {
    publish({{"_internal/lib/shared.so", "shared 0.2.76"}, {"readme.txt", "readme 0.2.76"}});
    const auto installed_before = test::tree_files(install);

    launch(request());

    const fs::path runtime = staging_root / "updater-runtime";
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0][0], (runtime / UPDATER_EXE_NAME).string());
    EXPECT_EQ(read_file(runtime / "_internal/lib/shared.so"), "shared 0.2.76");
    EXPECT_EQ(read_file(runtime / UPDATER_EXE_NAME), "wizard 0.2.75");
    EXPECT_TRUE(is_updater_runtime_valid(runtime, "0.2.76"));
    EXPECT_EQ(test::tree_files(install), installed_before);
    EXPECT_EQ(progress,
              (std::vector<std::string>{"正在获取更新信息...", "正在准备安全更新环境...",
                                        "正在重建更新组件运行环境...", "正在同步更新组件...",
                                        "正在同步更新组件 1/1...", "正在启动更新程序..."}));
}

TEST_F(WizardLaunch, ARouteWithTheWizardAloneReplacesTheInstalledWizardFirst) {
    publish({{std::string(UPDATER_EXE_NAME), "wizard 0.2.76"}});

    launch(request());

    EXPECT_EQ(read_file(install / UPDATER_EXE_NAME), "wizard 0.2.76");
    EXPECT_NE(fs::status(install / UPDATER_EXE_NAME).permissions() & fs::perms::owner_exec,
              fs::perms::none);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], wizard_command_line(install / UPDATER_EXE_NAME, request(), 4242));
    EXPECT_FALSE(fs::exists(staging_root / "updater-runtime"));
    EXPECT_EQ(progress[1], "正在升级更新组件...");
}

TEST_F(WizardLaunch, AForcedRepairComparesWithTheFullManifestAndPassesNoRoutes) {
    publish({{"readme.txt", "readme 0.2.76"}});
    test::write_file(install / "_internal/lib/shared.so", "altered");
    sandbox.control("POST", "requests/clear");

    launch(request(true));

    std::vector<std::string> fetched;
    for (const auto& logged : sandbox.requests()) {
        const std::string path = logged["path"];
        if (path.ends_with(".json")) fetched.push_back(path);
    }
    EXPECT_EQ(fetched, std::vector<std::string>{"/releases/manifests/0.2.76.json"});
    ASSERT_EQ(started.size(), 1u);
    // The altered runtime file makes the private copy run the repair.
    EXPECT_EQ(started[0][0], (staging_root / "updater-runtime" / UPDATER_EXE_NAME).string());
    EXPECT_EQ(std::vector<std::string>(started[0].begin() + 1, started[0].end()),
              (std::vector<std::string>{
                  "--install-dir", install.string(), "--staging-root", staging_root.string(),
                  "--manifest-url", shelf.manifest_url("0.2.76"), "--wait-pid", "4242",
                  "--full-manifest-url", shelf.manifest_url("0.2.76"), "--force-full-repair",
                  "--current-version", "0.2.75", "--target-version", "0.2.76"}));
}

TEST_F(WizardLaunch, FailsBeforeAnythingStartsWithoutAnInstalledWizard) {
    publish({{"readme.txt", "readme 0.2.76"}});
    fs::remove(install / UPDATER_EXE_NAME);
    try {
        launch(request());
        FAIL() << "started without a wizard";
    } catch (const UpdatePreparationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "缺少可视化更新程序：" + (install / UPDATER_EXE_NAME).string());
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(WizardLaunch, AManifestChangedAfterSigningStartsNothingAndReplacesNothing) {
    publish({{std::string(UPDATER_EXE_NAME), "wizard 0.2.76"}});
    const fs::path manifest = scenario.dir / "shelf/manifests/0.2.76.json";
    Json changed = load_manifest(manifest);
    changed["files"][0]["sha256"] = std::string(64, 'e');
    save_manifest(manifest, changed);
    try {
        launch(request(true));
        FAIL() << "started from a changed manifest";
    } catch (const UpdatePreparationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "更新信息的发布签名无效，已拒绝：" + shelf.manifest_url("0.2.76"));
    }
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(read_file(install / UPDATER_EXE_NAME), "wizard 0.2.75");
}

TEST_F(WizardLaunch, AMissingRouteFailsWithTheTooOldMessage) {
    publish({{"readme.txt", "readme 0.2.76"}});
    shelf.unlist_route("0.2.75");
    try {
        launch(request());
        FAIL() << "started without a route";
    } catch (const UpdatePreparationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "当前客户端版本过旧，无法在线升级。请到 https://support.example/download "
                  "下载最新版或联系客服。");
    }
}

}  // namespace
}  // namespace kestrova::update
