// Stagings, manifests and install folders prepared the way an attacker would: planted links and
// hard links, paths that are absolute, differ only in case, carry control characters or nest
// deeply, and a journal that leads outside. Whatever the application does with them, nothing
// outside the install folder changes.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "update/apply_journal.h"

namespace kestrova::update {
namespace {

using namespace apply_testing;

class HostileStaging;

struct HostileCase {
    const char* name;
    std::function<void(HostileStaging&)> prepare;
    // A part of the error the application must fail with; empty when it must succeed.
    const char* error;
    std::function<void(HostileStaging&)> check_after = [](HostileStaging&) {};
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileStaging : public ApplyUpdate, public ::testing::WithParamInterface<HostileCase> {
  public:
    fs::path outside = root / "outside";

    void SetUp() override {
        ApplyUpdate::SetUp();
        write_file(outside / "precious.txt", "precious");
        write_file(outside / "backups" / "keep.txt", "keep");
        write_file(install / "a.dll", "old a");
    }

    // A manifest of one entry whose path is the given JSON text.
    void manifest_with_path(const std::string& path_json) {
        manifest_override = "{\"files\": [{\"path\": " + path_json + ", \"sha256\": \"" +
                            std::string(64, 'a') + "\", \"size\": 1, \"url\": \"\"}]}";
    }
};

std::string nested_arrays(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST_P(HostileStaging, NothingOutsideTheInstallFolderChanges) {
    const HostileCase& c = GetParam();
    c.prepare(*this);
    const auto outside_before = test::tree_files(outside);

    const std::string error = apply_error();

    if (std::string(c.error).empty()) {
        EXPECT_EQ(error, "<no error>");
    } else {
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(read_file(install / "a.dll"), "old a");
    }
    EXPECT_EQ(test::tree_files(outside), outside_before);
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(REPLACEMENT_SUFFIX))
            << entry.path();
    }
    c.check_after(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileStaging,
    ::testing::Values(
        HostileCase{"TemporaryNameIsASymbolicLink",
                    [](HostileStaging& h) {
                        h.stage("a.dll", "new a");
                        fs::create_symlink(h.outside / "precious.txt",
                                           h.install / "a.dll.update.tmp");
                    },
                    "",
                    [](HostileStaging& h) {
                        EXPECT_FALSE(fs::is_symlink(h.install / "a.dll"));
                        EXPECT_EQ(read_file(h.install / "a.dll"), "new a");
                    }},
        HostileCase{"TemporaryNameIsAHardLink",
                    [](HostileStaging& h) {
                        h.stage("a.dll", "new a");
                        fs::create_hard_link(h.outside / "precious.txt",
                                             h.install / "a.dll.update.tmp");
                    },
                    "",
                    [](HostileStaging& h) {
                        EXPECT_EQ(fs::hard_link_count(h.outside / "precious.txt"), 1u);
                        EXPECT_EQ(read_file(h.install / "a.dll"), "new a");
                    }},
        HostileCase{"BackupFolderIsALink",
                    [](HostileStaging& h) {
                        h.stage("a.dll", "new a");
                        fs::create_directory_symlink(h.outside / "backups",
                                                     h.install / BACKUP_DIR_NAME);
                    },
                    "refusing a backup folder that is a link: "},
        HostileCase{"StagedFileIsALink",
                    [](HostileStaging& h) {
                        h.stage("a.dll", "precious");
                        fs::remove(h.staging / "a.dll");
                        fs::create_symlink(h.outside / "precious.txt", h.staging / "a.dll");
                    },
                    "staged file is a link: a.dll"},
        HostileCase{"StagedFolderIsALink",
                    [](HostileStaging& h) {
                        h.stage("sub/precious.txt", "precious");
                        fs::remove_all(h.staging / "sub");
                        fs::create_directory_symlink(h.outside, h.staging / "sub");
                    },
                    "staged file is a link: sub/precious.txt"},
        HostileCase{"AbsolutePath",
                    [](HostileStaging& h) {
                        h.manifest_with_path("\"" + (h.outside / "precious.txt").string() + "\"");
                    },
                    "unsafe manifest path: '/",
                    [](HostileStaging& h) { EXPECT_FALSE(fs::exists(h.install / "tmp")); }},
        HostileCase{"PathsThatDifferOnlyInCase",
                    [](HostileStaging& h) {
                        h.stage("Lib/App.dll", "one");
                        h.stage("lib/app.dll", "two");
                    },
                    "manifest paths differ only in case: 'Lib/App.dll' and 'lib/app.dll'",
                    [](HostileStaging& h) {
                        EXPECT_FALSE(fs::exists(h.install / "Lib"));
                        EXPECT_FALSE(fs::exists(h.install / "lib"));
                    }},
        HostileCase{"NulAfterAValidPrefix",
                    [](HostileStaging& h) { h.manifest_with_path("\"a.dll\\u0000/../../x\""); },
                    "unsafe manifest path: 'a.dll\\x00/../../x'"},
        HostileCase{"ControlCharacterInAPath",
                    [](HostileStaging& h) { h.manifest_with_path("\"a\\u001b.dll\""); },
                    "unsafe manifest path: 'a\\x1b.dll'"},
        HostileCase{"DeeplyNestedPath",
                    [](HostileStaging& h) { h.manifest_with_path(nested_arrays(6000)); },
                    "nests deeper than 32 levels"},
        HostileCase{
            "JournalLeadingOutside",
            [](HostileStaging& h) {
                h.stage("a.dll", "new a");
                fs::create_directory_symlink(h.outside, h.install / "plugins");
                write_apply_journal(fs::weakly_canonical(h.install),
                                    {h.root / "no-backup", {{"plugins/precious.txt", false}}});
            },
            "refusing to delete outside install dir: plugins/precious.txt",
            [](HostileStaging& h) { EXPECT_TRUE(fs::exists(apply_journal_path(h.install))); }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace kestrova::update
