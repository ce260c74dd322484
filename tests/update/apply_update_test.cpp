#include "update/apply_update.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apply_fixture.h"

namespace kestrova::update {
namespace {

using namespace apply_testing;

TEST_F(ApplyUpdate, ReplacesAndAddsFilesKeepingTheOldOnesInTheBackup) {
    write_file(install / "kestrova-client.exe", "old client");
    write_file(install / "keep.txt", "untouched");
    stage("kestrova-client.exe", "new client");
    stage("_internal/lib/新.dll", "new library");
    fs::permissions(staging / "kestrova-client.exe", fs::perms::owner_exec, fs::perm_options::add);
    const auto staged_time = fs::last_write_time(staging / "kestrova-client.exe");

    const ApplyResult result = apply();

    EXPECT_EQ(result.replaced, 2);
    EXPECT_EQ(result.removed_backups, 1);
    EXPECT_EQ(result.backup_dir, backup_dir());
    EXPECT_EQ(test::tree_files(install / BACKUP_DIR_NAME),
              (std::map<std::string, std::string>{
                  {backup_dir().filename().string() + "/kestrova-client.exe", "old client"}}));
    fs::remove_all(install / BACKUP_DIR_NAME);
    EXPECT_EQ(test::tree_files(install),
              (std::map<std::string, std::string>{{"kestrova-client.exe", "new client"},
                                                  {"_internal/lib/新.dll", "new library"},
                                                  {"keep.txt", "untouched"}}));
    EXPECT_EQ(fs::last_write_time(install / "kestrova-client.exe"), staged_time);
    EXPECT_NE(fs::status(install / "kestrova-client.exe").permissions() & fs::perms::owner_exec,
              fs::perms::none);
}

struct StagedProblem {
    const char* name;
    std::function<void(const fs::path& staged)> spoil;
    const char* message;
};

void PrintTo(const StagedProblem& problem, std::ostream* out) { *out << problem.name; }

class StagedFileProblem : public ApplyUpdate,
                          public ::testing::WithParamInterface<StagedProblem> {};

TEST_P(StagedFileProblem, StopsBeforeAnythingChanges) {
    write_file(install / "a.dll", "old a");
    write_file(install / "b.dll", "old b");
    stage("a.dll", "new a");
    stage("b.dll", "new b");
    const auto before = test::tree_files(install);
    GetParam().spoil(staging / "b.dll");

    EXPECT_EQ(apply_error(), GetParam().message);
    EXPECT_EQ(test::tree_files(install), before);
    EXPECT_FALSE(fs::exists(install / BACKUP_DIR_NAME));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StagedFileProblem,
    ::testing::Values(StagedProblem{"Missing", [](const fs::path& p) { fs::remove(p); },
                                    "missing staged file: b.dll"},
                      StagedProblem{"Folder",
                                    [](const fs::path& p) {
                                        fs::remove(p);
                                        fs::create_directories(p);
                                    },
                                    "missing staged file: b.dll"},
                      StagedProblem{"OneByteMore",
                                    [](const fs::path& p) { write_file(p, "new b!"); },
                                    "staged file size mismatch: b.dll"},
                      StagedProblem{"SameSizeOtherBytes",
                                    [](const fs::path& p) { write_file(p, "new B"); },
                                    "staged file sha256 mismatch: b.dll"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(ApplyUpdate, AnUnsafeManifestChangesNothing) {
    write_file(install / "a.dll", "old a");
    stage("a.dll", "new a");
    Json manifest = manifest_to_dict("0.2.76", files);
    manifest["removed_files"] = Json::array({"../outside.txt"});
    save_manifest(manifest_path, manifest);
    EXPECT_THROW(apply_update_from_staging(install, staging, manifest_path),
                 ManifestValidationError);
    EXPECT_EQ(read_file(install / "a.dll"), "old a");
    EXPECT_FALSE(fs::exists(install / BACKUP_DIR_NAME));
}

TEST_F(ApplyUpdate, DeletesRemovedFilesAndTheTestMarkerButLeavesFolders) {
    write_file(install / "old.dll", "old dll");
    write_file(install / "plugins" / "p.dll", "plugin");
    write_file(install / LOCAL_TEST_RELEASE_MARKER, "test build");
    removed = {"old.dll", "plugins", "never-there.dll"};

    const ApplyResult result = apply();

    EXPECT_EQ(result.replaced, 0);
    EXPECT_EQ(result.removed_backups, 2);
    EXPECT_FALSE(fs::exists(install / "old.dll"));
    EXPECT_FALSE(fs::exists(install / LOCAL_TEST_RELEASE_MARKER));
    EXPECT_EQ(read_file(install / "plugins" / "p.dll"), "plugin");
    EXPECT_EQ(test::tree_files(result.backup_dir),
              (std::map<std::string, std::string>{
                  {"old.dll", "old dll"}, {std::string(LOCAL_TEST_RELEASE_MARKER), "test build"}}));
}

TEST_F(ApplyUpdate, ACopyFailureMidwayRestoresTheExactBytesOfEveryEarlierFile) {
    std::string binary_old(70000, '\0');
    for (std::size_t i = 0; i < binary_old.size(); ++i) binary_old[i] = static_cast<char>(i * 7);
    write_file(install / "1.dll", binary_old);
    write_file(install / "sub" / "2.dll", "old two");
    write_file(install / "3.dll", "old three");
    write_file(install / "gone.dll", "old gone");
    stage("1.dll", "new one");
    stage("sub/2.dll", "new two, longer than before");
    stage("3.dll", "new three");
    removed = {"gone.dll"};
    const auto before = test::tree_files(install);
    // Only the replacement fails; restoring 3.dll's backup afterwards works.
    bool failed = false;
    disk.fail_copy_to = [&](const fs::path& target) {
        if (failed || target != fs::weakly_canonical(install) / "3.dll") return false;
        failed = true;
        return true;
    };

    EXPECT_EQ(apply_error(), "filesystem error: injected copy failure: Input/output error [" +
                                 (fs::weakly_canonical(install) / "3.dll").string() + "]");

    auto after = test::tree_files(install);
    std::erase_if(after, [](const auto& item) { return item.first.starts_with(BACKUP_DIR_NAME); });
    EXPECT_EQ(differing_files(after, before), std::vector<std::string>{});
    for (const auto& entry : fs::recursive_directory_iterator(install)) {
        EXPECT_FALSE(entry.path().string().ends_with(REPLACEMENT_SUFFIX)) << entry.path();
    }
}

TEST_F(ApplyUpdate, AFailedDeletionRestoresTheReplacedFilesAndANewFileStays) {
    write_file(install / "a.dll", "old a");
    write_file(install / "locked.dll", "in use");
    stage("a.dll", "new a");
    stage("added.dll", "added");
    removed = {"locked.dll"};
    disk.fail_remove_of = [](const fs::path& target) { return target.filename() == "locked.dll"; };

    EXPECT_NE(apply_error().find("injected remove failure"), std::string::npos);
    EXPECT_EQ(read_file(install / "a.dll"), "old a");
    EXPECT_EQ(read_file(install / "locked.dll"), "in use");
    EXPECT_EQ(read_file(install / "added.dll"), "added");
}

TEST_F(ApplyUpdate, AFailureAfterADeletionBringsTheDeletedFileBack) {
    write_file(install / "old.dll", "old dll");
    write_file(install / LOCAL_TEST_RELEASE_MARKER, "test build");
    removed = {"old.dll"};
    disk.fail_remove_of = [](const fs::path& target) {
        return target.filename() == LOCAL_TEST_RELEASE_MARKER;
    };

    EXPECT_NE(apply_error().find("injected remove failure"), std::string::npos);
    EXPECT_EQ(read_file(install / "old.dll"), "old dll");
    EXPECT_EQ(read_file(install / LOCAL_TEST_RELEASE_MARKER), "test build");
}

TEST_F(ApplyUpdate, AFailingRollbackReportsItsOwnError) {
    write_file(install / "a.dll", "old a");
    write_file(install / "b.dll", "old b");
    stage("a.dll", "new a");
    stage("b.dll", "new b");
    int install_copies = 0;
    disk.fail_copy_to = [&](const fs::path& target) {
        if (target.parent_path().filename() != "install") return false;
        ++install_copies;
        if (install_copies == 2) return true;  // replacing b.dll
        return install_copies == 3;            // restoring a.dll
    };
    EXPECT_EQ(apply_error(), "filesystem error: injected copy failure: Input/output error [" +
                                 (fs::weakly_canonical(install) / "a.dll").string() + "]");
}

TEST_F(ApplyUpdate, APathListedTwiceKeepsItsOriginalBackup) {
    write_file(install / "a.dll", "old a");
    write_file(install / "b.dll", "old b");
    stage("a.dll", "new a");
    files.push_back(files.back());
    stage("b.dll", "new b");
    disk.fail_copy_to = [](const fs::path& target) {
        return target.filename() == "b.dll" && target.parent_path().filename() == "install";
    };
    EXPECT_NE(apply_error(), "<no error>");
    EXPECT_EQ(read_file(install / "a.dll"), "old a");
}

TEST_F(ApplyUpdate, RunsInTheSameSecondKeepSeparateBackupsAndRollBackOnlyTheirOwn) {
    write_file(install / "a.dll", "version 1");
    stage("a.dll", "version 2");
    const ApplyResult first = apply();
    EXPECT_EQ(first.backup_dir, backup_dir());

    files.clear();
    stage("b.dll", "new b");
    disk.fail_copy_to = [](const fs::path& target) {
        return target.filename() == "b.dll" && target.parent_path().filename() == "install";
    };
    EXPECT_NE(apply_error(), "<no error>");
    // The first run's backup of a.dll must not be "restored" over the current version.
    EXPECT_EQ(read_file(install / "a.dll"), "version 2");

    disk.fail_copy_to = [](const fs::path&) { return false; };
    const ApplyResult third = apply();
    EXPECT_EQ(third.backup_dir.filename().string(), backup_dir().filename().string() + "-3");
}

// A backup root on another file system cannot hold hard links: the backups are copies there.
TEST_F(ApplyUpdate, ABackupRootElsewhereGetsCopiesThatSurviveTheReplacement) {
    const fs::path shm = "/dev/shm";
    std::error_code error;
    if (!fs::is_directory(shm, error)) GTEST_SKIP() << "no second file system at /dev/shm";
    const fs::path backup_root = shm / ("kestrova-backups-" + root.path().filename().string());
    write_file(install / "a.dll", "old a");
    stage("a.dll", "new a");
    save_manifest(manifest_path, manifest_to_dict("0.2.76", files));

    const ApplyResult result = apply_update_from_staging(install, staging, manifest_path,
                                                         backup_root, ApplyServices{&clock, &disk});
    const std::string backed_up = read_file(result.backup_dir / "a.dll");
    fs::remove_all(backup_root);
    EXPECT_EQ(result.backup_dir.parent_path(), fs::weakly_canonical(backup_root));
    EXPECT_EQ(backed_up, "old a");
    EXPECT_EQ(read_file(install / "a.dll"), "new a");
    EXPECT_FALSE(fs::exists(install / BACKUP_DIR_NAME));
}

TEST_F(ApplyUpdate, RefusesToWriteThroughALinkThatLeadsOutside) {
    const fs::path outside = root / "outside";
    write_file(outside / "system.dll", "system");
    fs::create_directory_symlink(outside, install / "plugins");
    write_file(install / "a.dll", "old a");
    stage("a.dll", "new a");
    stage("plugins/system.dll", "evil");

    EXPECT_EQ(apply_error(), "refusing to update outside install dir: plugins/system.dll");
    EXPECT_EQ(read_file(outside / "system.dll"), "system");
    EXPECT_EQ(read_file(install / "a.dll"), "old a");
}

TEST_F(ApplyUpdate, RefusesToDeleteThroughALinkThatLeadsOutside) {
    const fs::path outside = root / "outside";
    write_file(outside / "precious.txt", "precious");
    fs::create_symlink(outside / "precious.txt", install / "old.txt");
    removed = {"old.txt"};
    EXPECT_EQ(apply_error(), "refusing to delete outside install dir: old.txt");
    EXPECT_EQ(read_file(outside / "precious.txt"), "precious");
}

TEST_F(ApplyUpdate, ALinkInsideTheInstallDirectoryIsFollowed) {
    write_file(install / "real" / "a.dll", "old a");
    fs::create_directory_symlink(install / "real", install / "alias");
    stage("alias/a.dll", "new a");
    const ApplyResult result = apply();
    EXPECT_EQ(read_file(install / "real" / "a.dll"), "new a");
    EXPECT_EQ(read_file(result.backup_dir / "real" / "a.dll"), "old a");
}

}  // namespace
}  // namespace kestrova::update
