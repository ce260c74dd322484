// An update of the runtime below _internal, killed at any write on a Windows file system, is
// rolled back whole by the next start of an updater, which then applies it in full.
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/release_shelf.h"
#include "update/apply_fixture.h"
#include "update/apply_journal.h"

namespace kestrova::update {
namespace {

using namespace apply_testing;

class KilledApplication : public ApplyUpdate, public ::testing::WithParamInterface<int> {
  protected:
    std::map<std::string, std::string> old_release{
        {"kestrova-client.exe", "old client"},
        {"_internal/Qt6Core.dll", "old core"},
        {"_internal/platforms/qwindows.dll", "old qwindows"},
        {"_internal/数据/旧.dll", "old chinese"},
    };

    void SetUp() override {
        ApplyUpdate::SetUp();
        test::write_tree(install, old_release);
        stage("kestrova-client.exe", "new client");
        stage("_internal/Qt6Core.dll", "new core");
        stage("_internal/platforms/qwindows.dll", "new qwindows");
        stage("_internal/新模块.dll", "new module");
        removed.push_back("_internal/数据/旧.dll");
        Json manifest = manifest_to_dict("0.2.76", files);
        manifest["removed_files"] = removed;
        save_manifest(manifest_path, manifest);
        // The command-line updater applies only what the publisher signed.
        test::write_test_signed_documents(staging, files, removed);
    }

    test::RunResult run(const std::string& program, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv{program, core::path_to_utf8(install),
                                      core::path_to_utf8(staging),
                                      core::path_to_utf8(manifest_path)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return test::run_process(argv);
    }

    // The installed files by their manifest paths ("/" between components).
    std::map<std::string, std::string> installed() const {
        std::map<std::string, std::string> result;
        for (const auto& [native, bytes] :
             test::tree_files(install, {std::string(BACKUP_DIR_NAME)})) {
            std::string path = native;
            std::replace(path.begin(), path.end(), '\\', '/');
            result[path] = bytes;
        }
        return result;
    }
};

// Every write of this update, from the first backup to the last removal, as the kill point.
TEST_P(KilledApplication, TheNextUpdaterRollsItBackWholeThenAppliesInFull) {
    ASSERT_EQ(run(KESTROVA_APPLY_KILLED, {std::to_string(GetParam())}).status, 9);
    ASSERT_TRUE(fs::exists(apply_journal_path(install)));

    const auto recovered = recover_interrupted_update(install);
    ASSERT_TRUE(recovered.has_value());
    EXPECT_EQ(installed(), old_release);
    EXPECT_FALSE(fs::exists(apply_journal_path(install)));

    const test::RunResult updater = test::run_process(
        {KESTROVA_UPDATER_CLI, "--install-dir", core::path_to_utf8(install), "--staging-dir",
         core::path_to_utf8(staging), "--manifest", core::path_to_utf8(manifest_path)});
    EXPECT_EQ(updater.status, 0) << updater.output;
    EXPECT_EQ(installed(), (std::map<std::string, std::string>{
                               {"kestrova-client.exe", "new client"},
                               {"_internal/Qt6Core.dll", "new core"},
                               {"_internal/platforms/qwindows.dll", "new qwindows"},
                               {"_internal/新模块.dll", "new module"},
                           }));
}

INSTANTIATE_TEST_SUITE_P(KillPoints, KilledApplication,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9));

}  // namespace
}  // namespace kestrova::update
