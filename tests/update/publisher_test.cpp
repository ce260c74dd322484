#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "update/manifest.h"
#include "update/manifest_path.h"
#include "update/release_publisher.h"
#include "update/sha256_file.h"

namespace kestrova::update {
namespace {

using test::TempDir;
using test::write_file;

const std::string DIGEST = "ab" + std::string(62, 'c');

TEST(IsExcludedReleasePath, CoversUserDataMarkersLogsAndBuildByProducts) {
    for (const char* path :
         {"client.db", "data/client.db", "Client.DB", ".secret_key", "client.key",
          ".local_test_release", "fapiao_pdf/2026/a.pdf", "help_wendang/x.docx",
          "chrome_tax_profile/Default/Cookies", "app.LOG", "x.tmp",
          "kestrova-client.exe.update.tmp", "CMakeFiles/app.dir/main.cpp.o", "main.obj", "app.ilk",
          "pch.pch", "h.gch"}) {
        EXPECT_TRUE(is_excluded_release_path(path)) << path;
    }
    for (const char* path : {"kestrova-client.exe", "_internal/Qt6Core.dll", "client.db.txt",
                             "docs/logbook.txt", ".log", "a.log.txt", "app.pdb"}) {
        EXPECT_FALSE(is_excluded_release_path(path)) << path;
    }
}

TEST(BuildReleaseFiles, ListsSortedNonExcludedFilesWithEncodedAddresses) {
    TempDir dir;
    write_file(dir / "b.exe", "bb");
    write_file(dir / "a-b.txt", "x");
    write_file(dir / "a" / "b.txt", "y");
    write_file(dir / "文档" / "说明 1.txt", "z");
    write_file(dir / "client.db", "secret");
    write_file(dir / "fapiao_pdf" / "x.pdf", "pdf");
    write_file(dir / "run.log", "log");
    const auto files = build_release_files(dir.path(), "https://cdn.example/rel/", "files/0.2.75");
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.path);
    // Sorted by components: "a/b.txt" before "a-b.txt".
    EXPECT_EQ(paths, (std::vector<std::string>{"a/b.txt", "a-b.txt", "b.exe", "文档/说明 1.txt"}));
    EXPECT_EQ(files[2].sha256, sha256_file(dir / "b.exe"));
    EXPECT_EQ(files[2].size, 2);
    EXPECT_EQ(files[2].url, "https://cdn.example/rel/files/0.2.75/b.exe");
    EXPECT_EQ(files[3].url,
              "https://cdn.example/rel/files/0.2.75/%E6%96%87%E6%A1%A3/%E8%AF%B4%E6%98%8E%201.txt");
    EXPECT_EQ(build_release_files(dir.path(), "https://c", "")[2].url, "https://c/b.exe");
    EXPECT_EQ(build_release_files(dir.path(), "", "files")[2].url, "");
}

Json manifest(const std::vector<ReleaseFile>& files) { return manifest_to_dict("1", files); }

TEST(ChangedAndRemovedFiles, ReportsNewAndDifferentFilesAndNonExcludedRemovals) {
    const std::string other = std::string(64, 'd');
    const Json old_release = manifest({{"z.dll", DIGEST, 1, ""},
                                       {"same.dll", DIGEST, 1, ""},
                                       {"size.dll", DIGEST, 1, ""},
                                       {"gone.dll", DIGEST, 1, ""},
                                       {"client.db", DIGEST, 1, ""},
                                       {"fapiao_pdf/a.pdf", DIGEST, 1, ""}});
    const Json new_release = manifest({{"z.dll", other, 1, ""},
                                       {"same.dll", DIGEST, 1, ""},
                                       {"size.dll", DIGEST, 2, ""},
                                       {"added.dll", DIGEST, 1, ""}});
    const ReleaseChanges changes = changed_and_removed_files(old_release, new_release);
    std::vector<std::string> changed;
    for (const auto& file : changes.changed) changed.push_back(file.path);
    EXPECT_EQ(changed, (std::vector<std::string>{"added.dll", "size.dll", "z.dll"}));
    EXPECT_EQ(changes.removed, std::vector<std::string>{"gone.dll"});
}

TEST(BlobStore, KeysAndAddressesFollowTheDigest) {
    EXPECT_EQ(blob_key_for_sha256(" " + std::string(2, 'A') + std::string(62, 'c') + " "),
              "client/windows/blobs/aa/aa" + std::string(62, 'c'));
    EXPECT_EQ(blob_key_for_sha256(DIGEST, "/custom/blobs/"), "custom/blobs/ab/" + DIGEST);
    EXPECT_EQ(blob_key_for_sha256(DIGEST, ""), "ab/" + DIGEST);
    EXPECT_EQ(blob_url_for_sha256("https://oss.example/", DIGEST),
              "https://oss.example/client/windows/blobs/ab/" + DIGEST);
    EXPECT_EQ(blob_url_for_sha256("", DIGEST), "");
    try {
        blob_key_for_sha256("xyz");
        FAIL() << "no error";
    } catch (const ManifestValidationError& error) {
        EXPECT_STREQ(error.what(), "invalid sha256: 'xyz'");
    }
}

TEST(ComponentBucket, GroupsTheRuntimeAndTheUpdater) {
    EXPECT_EQ(component_bucket("_internal/lib/a.dll"), "_internal/lib");
    EXPECT_EQ(component_bucket("_internal\\Qt6Core.dll"), "_internal/Qt6Core.dll");
    EXPECT_EQ(component_bucket("KestrovaUpdater.exe"), "KestrovaUpdater.exe");
    EXPECT_EQ(component_bucket("KestrovaUpdater.ps1"), "KestrovaUpdater.ps1");
    EXPECT_EQ(component_bucket("kestrova-client.exe"), "");
    EXPECT_EQ(component_bucket("docs/_internal/x"), "");
}

TEST(MinimumSupportedVersion, LiesFiveRetainedVersionsBelowTheNewest) {
    std::vector<std::string> ten;
    for (int i = 10; i >= 1; --i) ten.push_back("0.2." + std::to_string(i));
    EXPECT_EQ(minimum_supported_from_retained_versions(ten), "0.2.5");
    EXPECT_EQ(minimum_supported_from_retained_versions({"0.3.0", "0.2.9", "0.2.10"}), "0.2.9");
    EXPECT_EQ(minimum_supported_from_retained_versions({}), "");
    EXPECT_EQ(minimum_supported_from_retained_versions({" ", ""}), "");
    EXPECT_EQ(minimum_supported_from_retained_versions({"1.0.0", "1.0", "1.0", "0.9"}, 1), "1.0");
    EXPECT_EQ(minimum_supported_from_retained_versions({"2", "1"}, -3), "2");
}

}  // namespace
}  // namespace kestrova::update
