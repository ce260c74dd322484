// The client's private copy of the wizard: when it counts as valid, how it is rebuilt, and the
// background maintenance with its log.
#include "update/updater_runtime.h"

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/release_folders.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "update/json_document.h"
#include "update/sha256_file.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;
using namespace release_testing;
using test::read_file;
using test::write_file;

class UpdaterRuntime : public ::testing::Test {
  protected:
    test::TempDir dir;
    fs::path install = dir / "install";
    fs::path staging_root = dir / "data" / "updates";
    fs::path runtime = staging_root / "updater-runtime";

    void SetUp() override { test::write_tree(install, release_one()); }

    Json metadata() const {
        return parse_json_document(read_file(runtime / "runtime.json"), "runtime.json");
    }
};

TEST_F(UpdaterRuntime, ARebuildCopiesTheWizardAndItsRuntimeWithTheirTimes) {
    const auto written = fs::last_write_time(install / "_internal/lib/shared.so");

    EXPECT_EQ(ensure_updater_runtime(install, staging_root, "0.2.75"), runtime);

    auto expected = release_one();
    std::erase_if(expected, [](const auto& item) {
        return !is_updater_file(item.first) && !is_internal_file(item.first);
    });
    expected["runtime.json"] = read_file(runtime / "runtime.json");
    EXPECT_EQ(test::tree_files(runtime), expected);
    EXPECT_EQ(fs::last_write_time(runtime / "_internal/lib/shared.so"), written);
    EXPECT_EQ(metadata()["client_version"], "0.2.75");
    EXPECT_EQ(metadata()["updater_sha256"], sha256_file(install / UPDATER_EXE_NAME));
    EXPECT_FALSE(fs::exists(staging_root / "updater-runtime.rebuild"));
    EXPECT_TRUE(is_updater_runtime_valid(runtime, "0.2.75"));
}

TEST_F(UpdaterRuntime, IsInvalidForAnotherVersionAnAlteredWizardOrAMissingKeyFile) {
    rebuild_updater_runtime(install, runtime, "0.2.75");
    EXPECT_FALSE(is_updater_runtime_valid(runtime, "0.2.74"));
    EXPECT_TRUE(is_updater_runtime_valid(runtime, ""));

    write_file(runtime / UPDATER_EXE_NAME, "wizard, altered");
    EXPECT_FALSE(is_updater_runtime_valid(runtime, "0.2.75"));

    rebuild_updater_runtime(install, runtime, "0.2.75");
    fs::remove(runtime / key_file(3));
    EXPECT_FALSE(is_updater_runtime_valid(runtime, "0.2.75"));

    rebuild_updater_runtime(install, runtime, "0.2.75");
    write_file(runtime / "runtime.json", std::string(100, '[') + std::string(100, ']'));
    EXPECT_FALSE(is_updater_runtime_valid(runtime, "0.2.75"));
}

TEST_F(UpdaterRuntime, AFailedRebuildKeepsThePreviousRuntime) {
    rebuild_updater_runtime(install, runtime, "0.2.75");
    fs::remove_all(install / "_internal");
    try {
        rebuild_updater_runtime(install, runtime, "0.2.76");
        FAIL() << "rebuilt without a runtime folder";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "缺少更新器运行目录：" + (install / "_internal").string());
    }
    EXPECT_TRUE(is_updater_runtime_valid(runtime, "0.2.75"));
}

TEST_F(UpdaterRuntime, MaintenanceLogsEveryRunAndNeverFails) {
    EXPECT_EQ(maintain_updater_runtime(install, staging_root, "0.2.75"), "updater-runtime rebuilt");
    EXPECT_EQ(maintain_updater_runtime(install, staging_root, "0.2.75"), "updater-runtime valid");
    fs::remove(install / UPDATER_EXE_NAME);
    EXPECT_EQ(maintain_updater_runtime(install, staging_root, "0.2.76"),
              "updater-runtime maintenance failed: 缺少可视化更新程序：" +
                  (install / UPDATER_EXE_NAME).string());

    const std::string log = read_file(staging_root / "updater-runtime.log");
    const std::string stamp = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\] )";
    EXPECT_THAT(log, ::testing::MatchesRegex(stamp + "updater-runtime rebuilt\n" + stamp +
                                             "updater-runtime valid\n" + stamp +
                                             "updater-runtime maintenance failed: .*\n"));
}

TEST(UpdaterRuntimePaths, KnowsTheWizardAndTheRuntimeFolderByPath) {
    EXPECT_TRUE(is_updater_file(UPDATER_EXE_NAME));
    EXPECT_TRUE(is_internal_file("_internal/lib/a.dll"));
    EXPECT_TRUE(is_internal_file("_internal"));
    EXPECT_FALSE(is_internal_file("_internals/a.dll"));
    EXPECT_FALSE(is_internal_file("lib/_internal/a.dll"));
    EXPECT_EQ(updater_log_file("/data/updates"), fs::path("/data/logs/updater.log"));
}

}  // namespace
}  // namespace kestrova::update
