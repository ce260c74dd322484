// The command-line updater under strace: every byte it writes and every folder entry it changes
// reaches the disk before the next step relies on it, so a power cut leaves the old or the new
// file and a journal that knows which.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "update/apply_journal.h"
#include "update/manifest.h"
#include "update/sha256_file.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// One traced call: its name with the *at variants folded in, and the paths it names (file
// descriptors resolved by strace -y).
struct Call {
    std::string name;
    std::vector<std::string> paths;
};

std::vector<Call> read_trace(const fs::path& file) {
    static const std::regex line_pattern(R"re(^\d+\s+(\w+)\((.*)\)\s+=\s+0\b)re");
    static const std::regex path_pattern(R"re("((?:[^"\\]|\\.)*)"|<([^>]*)>)re");
    std::vector<Call> calls;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch match;
        if (!std::regex_search(line, match, line_pattern)) continue;
        std::string name = match[1];
        if (name == "fdatasync") name = "fsync";
        for (const char* base : {"rename", "link", "unlink"}) {
            if (name.starts_with(base)) name = base;
        }
        Call call{name, {}};
        const std::string args = match[2];
        for (auto it = std::sregex_iterator(args.begin(), args.end(), path_pattern);
             it != std::sregex_iterator(); ++it) {
            call.paths.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

class DurableApply : public ::testing::Test {
  protected:
    test::TempDir root;
    fs::path install;
    fs::path staging;
    std::vector<Call> calls;

    void SetUp() override {
        if (test::run_process({"strace", "-o", "/dev/null", "true"}).status != 0) {
            GTEST_SKIP() << "strace cannot trace here (it is installed by scripts/bootstrap.sh)";
        }
        install = fs::weakly_canonical(root / "install");
        staging = fs::weakly_canonical(root / "staging");
        write_file(install / "a.dll", "old a");
        write_file(install / "gone.dll", "gone");
        std::vector<ReleaseFile> files;
        for (const std::string path : {"a.dll", "sub/new.dll"}) {
            write_file(staging / path, "new " + path);
            files.push_back({path, sha256_file(staging / path),
                             static_cast<std::int64_t>(fs::file_size(staging / path)), ""});
        }
        Json manifest = manifest_to_dict("0.2.76", files);
        manifest["removed_files"] = Json::array({"gone.dll"});
        save_manifest(staging / "manifest.json", manifest);
        test::write_test_signed_documents(staging, files, {"gone.dll"});

        const fs::path trace = root / "trace.txt";
        const auto result = test::run_process(
            {"strace", "-f", "-y", "-o", trace.string(), "-e",
             "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat,unlink,unlinkat",
             KESTROVA_UPDATER_CLI, "--install-dir", install.string(), "--staging-dir",
             staging.string(), "--manifest", (staging / "manifest.json").string()});
        ASSERT_EQ(result.status, 0) << result.output;
        calls = read_trace(trace);
    }

    // The index of the first call from `after` on with this name and these leading paths.
    std::size_t find(const std::string& name, const std::vector<std::string>& paths,
                     std::size_t after = 0) const {
        for (std::size_t i = after; i < calls.size(); ++i) {
            if (calls[i].name == name && calls[i].paths.size() >= paths.size() &&
                std::equal(paths.begin(), paths.end(), calls[i].paths.begin())) {
                return i;
            }
        }
        ADD_FAILURE() << name << " of " << (paths.empty() ? "" : paths.front()) << " after call "
                      << after << " not traced";
        return calls.size();
    }

    std::string text(const fs::path& path) const { return path.string(); }
};

TEST_F(DurableApply, FlushesEachFileBeforeItsRenameAndEachFolderAfterIt) {
    const fs::path journal = apply_journal_path(install);
    const std::string journal_temporary = text(journal) + ".tmp";
    // The journal is on the disk before the first file changes.
    const std::size_t journal_flushed = find("fsync", {journal_temporary});
    const std::size_t journal_renamed = find("rename", {journal_temporary, text(journal)});
    const std::size_t journal_named = find("fsync", {text(install)}, journal_renamed);
    EXPECT_LT(journal_flushed, journal_renamed);

    for (const fs::path& target : {install / "a.dll", install / "sub" / "new.dll"}) {
        SCOPED_TRACE(target.string());
        const std::string temporary = text(target) + ".update.tmp";
        const std::size_t flushed = find("fsync", {temporary}, journal_named);
        const std::size_t renamed = find("rename", {temporary, text(target)}, flushed);
        find("fsync", {text(target.parent_path())}, renamed);
    }
    // The backup link of a.dll is on the disk before a.dll is replaced.
    const std::size_t linked = find("link", {text(install / "a.dll")});
    const std::size_t backup_named = find("fsync", {}, linked);
    EXPECT_NE(calls.at(backup_named).paths.at(0).find("_update_backups"), std::string::npos);
    EXPECT_LT(backup_named, find("rename", {text(install / "a.dll.update.tmp")}));
    // A deletion and the journal's removal are flushed too, each folder's new names before the
    // journal that could undo them goes.
    const std::size_t journal_removed = find("unlink", {text(journal)});
    EXPECT_LT(find("fsync", {text(install)}, find("unlink", {text(install / "gone.dll")})),
              journal_removed);
    EXPECT_LT(find("fsync", {text(install / "sub")}), journal_removed);
    find("fsync", {text(install)}, journal_removed);
    // The new folder "sub" is named on the disk.
    EXPECT_LT(find("fsync", {text(install)}, journal_named),
              find("rename", {text(install / "sub" / "new.dll.update.tmp")}));
}

}  // namespace
}  // namespace kestrova::update
