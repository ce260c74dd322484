// An application cut off at any point (the process killed) is rolled back whole by the next
// start, before anything else runs.
#include "update/apply_journal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "support/child_process.h"
#include "update/apply_lock.h"

namespace kestrova::update {
namespace {

using namespace apply_testing;

constexpr int FILE_COUNT = 2000;
constexpr int REMOVED_COUNT = 10;

// Ends the process the moment the n-th write to the disk begins, as a kill would; when
// `mid_copy`, half of the file has already reached its temporary file.
class KillingDisk final : public UpdateFileSystem {
  public:
    KillingDisk(int kill_at, bool mid_copy) : kill_at_(kill_at), mid_copy_(mid_copy) {}

    void copy_file(const fs::path& source, const fs::path& target,
                   std::string_view expected_sha256) override {
        if (++operations_ == kill_at_) {
            if (mid_copy_) {
                const std::string bytes = read_file(source);
                write_file(fs::path(target.string() + std::string(REPLACEMENT_SUFFIX)),
                           bytes.substr(0, bytes.size() / 2));
            }
            ::_exit(9);
        }
        UpdateFileSystem::copy_file(source, target, expected_sha256);
    }
    void remove_file(const fs::path& target) override {
        if (++operations_ == kill_at_) ::_exit(9);
        UpdateFileSystem::remove_file(target);
    }
    void preserve_file(const fs::path& source, const fs::path& backup) override {
        if (++operations_ == kill_at_) ::_exit(9);
        UpdateFileSystem::preserve_file(source, backup);
    }

  private:
    int kill_at_;
    bool mid_copy_;
    int operations_ = 0;
};

class CutOffApplication : public ApplyUpdate, public ::testing::WithParamInterface<int> {
  protected:
    std::map<std::string, std::string> old_release;

    void SetUp() override {
        ApplyUpdate::SetUp();
        for (int i = 0; i < FILE_COUNT; ++i) {
            const std::string path = "lib/" + std::to_string(i % 37) + "/f" + std::to_string(i);
            old_release[path] = "old " + std::to_string(i);
            // Every tenth file is new in the update; the others replace an old one.
            const std::string next = "new content of " + std::to_string(i) + " of this release";
            if (i % 10 == 0) {
                stage("added/" + std::to_string(i), next);
            } else {
                stage(path, next);
            }
        }
        for (int i = 0; i < REMOVED_COUNT; ++i) {
            old_release["gone/" + std::to_string(i)] = "gone " + std::to_string(i);
            removed.push_back("gone/" + std::to_string(i));
        }
        old_release[std::string(LOCAL_TEST_RELEASE_MARKER)] = "test build";
        test::write_tree(install, old_release);
    }

    // Applies in a child process that is killed at that write; answers its exit status.
    int apply_killed_at(int operation, bool mid_copy) {
        Json manifest = manifest_to_dict("0.2.76", files);
        manifest["removed_files"] = removed;
        save_manifest(manifest_path, manifest);
        const pid_t child = ::fork();
        if (child == 0) {
            KillingDisk killing(operation, mid_copy);
            try {
                apply_update_from_staging(install, staging, manifest_path, std::nullopt,
                                          ApplyServices{&clock, &killing});
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::map<std::string, std::string> installed() const {
        return test::tree_files(install, {std::string(BACKUP_DIR_NAME)});
    }
};

// 1,800 files, 10 removals and the marker are backed up first, then 2,000 files are written, then
// the removals and the marker go.
constexpr int REPLACEMENT_WRITES = 1800 + 2000;

TEST_P(CutOffApplication, TheNextStartRollsItBackWhole) {
    const int kill_at = GetParam();
    for (const bool mid_copy : {false, true}) {
        SCOPED_TRACE(mid_copy ? "killed while copying" : "killed between writes");
        ASSERT_EQ(apply_killed_at(kill_at, mid_copy), 9);
        ASSERT_TRUE(fs::exists(apply_journal_path(install)));

        const auto recovered = recover_interrupted_update(install);

        ASSERT_TRUE(recovered.has_value());
        EXPECT_EQ(installed(), old_release);
        EXPECT_FALSE(fs::exists(apply_journal_path(install)));
        EXPECT_FALSE(recover_interrupted_update(install).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CutOffApplication,
                         ::testing::Values(1, 2, 1001, REPLACEMENT_WRITES - 1, REPLACEMENT_WRITES,
                                           REPLACEMENT_WRITES + 2 * REMOVED_COUNT,
                                           REPLACEMENT_WRITES + 2 * REMOVED_COUNT + 2));

TEST_F(CutOffApplication, TheNextApplicationRecoversFirstThenAppliesInFull) {
    ASSERT_EQ(apply_killed_at(1777, true), 9);

    const ApplyResult result = apply();

    std::map<std::string, std::string> expected = old_release;
    for (const ReleaseFile& file : files) expected[file.path] = read_file(staging / file.path);
    for (const std::string& path : removed) expected.erase(path);
    expected.erase(std::string(LOCAL_TEST_RELEASE_MARKER));
    EXPECT_EQ(installed(), expected);
    EXPECT_EQ(result.replaced, FILE_COUNT);
    EXPECT_FALSE(fs::exists(apply_journal_path(install)));
}

TEST_F(CutOffApplication, TheCommandLineUpdaterRecoversBeforeItApplies) {
    ASSERT_EQ(apply_killed_at(REPLACEMENT_WRITES, false), 9);
    write_file(staging / files[1].path, "spoilt");  // this run must fail and change nothing

    const auto run =
        test::run_process({KESTROVA_UPDATER_CLI, "--install-dir", install.string(), "--staging-dir",
                           staging.string(), "--manifest", manifest_path.string()});

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(installed(), old_release);
}

TEST_F(ApplyUpdate, AnApplicationInProgressIsNeitherRecoveredNorJoined) {
    write_file(install / "a.dll", "old a");
    stage("a.dll", "new a");
    write_apply_journal(fs::weakly_canonical(install), {root / "none", {{"a.dll", false}}});
    const ApplyLock running(fs::weakly_canonical(install));
    ASSERT_TRUE(running.held());

    EXPECT_FALSE(recover_interrupted_update(install).has_value());
    EXPECT_EQ(apply_error(),
              "another update is being applied to " + fs::weakly_canonical(install).string());
    EXPECT_EQ(read_file(install / "a.dll"), "old a");
    EXPECT_TRUE(fs::exists(apply_journal_path(install)));
}

TEST_F(ApplyUpdate, ADamagedJournalStopsTheApplicationBeforeAnythingChanges) {
    write_file(install / "a.dll", "old a");
    stage("a.dll", "new a");
    write_file(apply_journal_path(install), "{\"backup_dir\": 7}");
    EXPECT_EQ(apply_error(), "apply journal lacks its backup folder or entries");
    EXPECT_EQ(read_file(install / "a.dll"), "old a");
}

}  // namespace
}  // namespace kestrova::update
