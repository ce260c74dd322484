// The windowless path: a staging folder prepared from the sandbox, applied by the real
// command-line updater with the command line the client would start it with.
#include "update/windowless_update.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/release_folders.h"
#include "support/update_scenario.h"
#include "update/manifest.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;
using namespace release_testing;

class WindowlessUpdate : public ::testing::Test {
  protected:
    test::UpdateScenario scenario;
    test::ReleaseShelf& shelf = scenario.shelf;
    fs::path install = scenario.install;
    fs::path staging_root = scenario.staging_root;
    std::map<std::string, std::string>& two = scenario.two;

    void SetUp() override {
        scenario.publish({{"docs/old.txt", ""},
                          {"readme.txt", "readme 0.2.76"},
                          {"_internal/lib/new.so", "new in 0.2.76"}});
    }

    int apply_with_the_command_line_updater(const StagedUpdate& staged) {
        fs::copy_file(KESTROVA_UPDATER_CLI, install / UPDATER_CLI_EXE_NAME);
        auto argv = updater_command_line(updater_executable_path(install), install,
                                         staged.staging_dir, "", 0);
        EXPECT_EQ(argv.at(0), (install / UPDATER_CLI_EXE_NAME).string());
        return test::run_process(argv).status;
    }
};

TEST_F(WindowlessUpdate, ARoutePreparedThenAppliedByTheCommandLineUpdater) {
    const StagedUpdate staged =
        prepare_route_update(staging_root, shelf.routes_url(), "0.2.75", "");

    EXPECT_EQ(staged.staging_dir, staging_root / "update-0.2.76");
    EXPECT_EQ(staged.file_count, 2u);
    const Json manifest = load_manifest(staged.staging_dir / "manifest.json");
    EXPECT_EQ(manifest["update_mode"], "route");
    EXPECT_EQ(manifest["removed_files"], Json::array({"docs/old.txt"}));

    EXPECT_EQ(apply_with_the_command_line_updater(staged), 0);
    EXPECT_EQ(test::tree_files(install, {"_update_backups", std::string(UPDATER_CLI_EXE_NAME)}),
              two);
}

TEST_F(WindowlessUpdate, AnIncrementalUpdateStagesWhatDiffersFromTheManifest) {
    const StagedUpdate staged =
        prepare_incremental_update(install, staging_root, shelf.manifest_url("0.2.76"), "x");
    EXPECT_EQ(staged.staging_dir, staging_root / "update-0.2.76");
    EXPECT_EQ(staged.file_count, 2u);
    EXPECT_EQ(load_manifest(staged.staging_dir / "manifest.json")["full_package_url"],
              shelf.manifest("0.2.76")["full_package_url"]);
    EXPECT_EQ(apply_with_the_command_line_updater(staged), 0);
    // Without routes nothing is removed.
    auto expected = two;
    expected["docs/old.txt"] = "dropped in 0.2.76";
    EXPECT_EQ(test::tree_files(install, {"_update_backups", std::string(UPDATER_CLI_EXE_NAME)}),
              expected);
}

TEST_F(WindowlessUpdate, AnUpToDateInstallationHasNothingToPrepare) {
    test::write_tree(install, two);
    try {
        prepare_incremental_update(install, staging_root, shelf.manifest_url("0.2.76"), "0.2.76");
        FAIL() << "prepared an empty update";
    } catch (const UpdatePreparationError& error) {
        EXPECT_STREQ(error.what(), "本地文件已是最新版本。");
    }
    EXPECT_THROW(start_updater(install, staging_root / "update-0.2.76", ""),
                 UpdatePreparationError);
}

}  // namespace
}  // namespace kestrova::update
