// What the application does when the staging or the install folder changes under it: a staged
// file swapped after its check, folders planted where the replacement temporaries go.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "update/apply_journal.h"
#include "update/replacement_copy.h"

namespace kestrova::update {
namespace {

using namespace apply_testing;

bool is_install_target(const fs::path& target) {
    return target.parent_path().filename() == "install";
}

// Entries below the install folder whose name marks a replacement temporary, folders included.
std::vector<std::string> temporaries_in(const fs::path& install) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(REPLACEMENT_SUFFIX)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ApplyUpdate, AStagedFileSwappedAfterItsCheckRollsTheWholeRunBack) {
    const struct {
        const char* name;
        std::string swapped_bytes;
    } swaps[] = {{"same size, other bytes", "evil b"}, {"another size", "a longer evil b"}};
    for (const auto& swap : swaps) {
        SCOPED_TRACE(swap.name);
        write_file(install / "a.dll", "old a");
        write_file(install / "b.dll", "old b");
        write_file(install / "c.dll", "old c");
        files.clear();
        stage("a.dll", "new a");
        stage("b.dll", "new b");
        stage("c.dll", "new c");
        const auto before = test::tree_files(install, {std::string(BACKUP_DIR_NAME)});
        // The first file is being installed when b.dll is replaced in the staging folder.
        disk.fail_copy_to = [&](const fs::path& target) {
            if (target.filename() == "a.dll" && is_install_target(target)) {
                write_file(staging / "b.dll", swap.swapped_bytes);
            }
            return false;
        };

        EXPECT_EQ(apply_error(), "staged file sha256 mismatch: " +
                                     (fs::weakly_canonical(staging) / "b.dll").string());

        EXPECT_EQ(test::tree_files(install, {std::string(BACKUP_DIR_NAME)}), before);
        EXPECT_EQ(temporaries_in(install), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(apply_journal_path(install)));
    }
}

TEST_F(ApplyUpdate, AFolderPlantedAtTheTemporaryNameBlocksNeitherTheUpdateNorItsRollback) {
    write_file(install / "a.dll", "old a");
    write_file(install / "b.dll", "old b");
    write_file(install / "a.dll.update.tmp" / "planted.txt", "planted");
    write_file(install / "_update_journal.json.tmp" / "planted.txt", "planted");
    stage("a.dll", "new a");
    stage("b.dll", "new b");

    // A failure after a.dll was replaced: restoring it writes past the planted folder again.
    disk.fail_copy_to = [](const fs::path& target) {
        return target.filename() == "b.dll" && is_install_target(target);
    };
    EXPECT_NE(apply_error().find("injected copy failure"), std::string::npos);
    EXPECT_EQ(read_file(install / "a.dll"), "old a");
    EXPECT_EQ(read_file(install / "b.dll"), "old b");

    disk.fail_copy_to = [](const fs::path&) { return false; };
    EXPECT_EQ(apply_error(), "<no error>");
    EXPECT_EQ(read_file(install / "a.dll"), "new a");
    EXPECT_EQ(read_file(install / "b.dll"), "new b");
    EXPECT_EQ(read_file(install / "a.dll.update.tmp" / "planted.txt"), "planted");
    EXPECT_EQ(read_file(install / "_update_journal.json.tmp" / "planted.txt"), "planted");
    EXPECT_EQ(temporaries_in(install), std::vector<std::string>{"a.dll.update.tmp"});
}

TEST_F(ApplyUpdate, ACutOffRunIsRecoveredPastAPlantedFolder) {
    write_file(install / "a.dll", "new a, half installed");
    write_file(install / "a.dll.update.tmp" / "planted.txt", "planted");
    write_file(install / "a.dll.2.update.tmp", "left by the kill");
    const fs::path backup = fs::weakly_canonical(install) / BACKUP_DIR_NAME / "cut-off";
    write_file(backup / "a.dll", "old a");
    write_apply_journal(install, ApplyJournal{backup, {{"a.dll", true}}});

    const auto recovered = recover_interrupted_update(install);

    ASSERT_TRUE(recovered.has_value());
    EXPECT_EQ(recovered->restored, 1);
    EXPECT_EQ(read_file(install / "a.dll"), "old a");
    EXPECT_EQ(temporaries_in(install), std::vector<std::string>{"a.dll.update.tmp"});
    EXPECT_FALSE(fs::exists(apply_journal_path(install)));
}

TEST_F(ApplyUpdate, FoldersOnEveryTemporaryNameStopTheUpdateWithAClearError) {
    write_file(install / "a.dll", "old a");
    write_file(install / "b.dll", "old b");
    for (const fs::path& name : replacement_temporaries(fs::weakly_canonical(install) / "b.dll")) {
        write_file(name / "planted.txt", "planted");
    }
    stage("a.dll", "new a");
    stage("b.dll", "new b");

    EXPECT_EQ(apply_error(), "无法写入 " + (fs::weakly_canonical(install) / "b.dll").string() +
                                 "：它的临时文件位置都被文件夹占用，请删除这些文件夹后重试。");
    EXPECT_EQ(read_file(install / "a.dll"), "old a");
    EXPECT_EQ(read_file(install / "b.dll"), "old b");
}

}  // namespace
}  // namespace kestrova::update
