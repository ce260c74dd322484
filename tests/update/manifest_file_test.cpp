#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "update/install_compare.h"
#include "update/manifest.h"
#include "update/sha256_file.h"

namespace kestrova::update {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

const std::string ABC_SHA256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string EMPTY_SHA256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(SaveManifest, WritesTheDocumentByteExactly) {
    TempDir dir;
    const Json manifest =
        manifest_to_dict("1.4.0", {ReleaseFile{"文档/说明.txt", ABC_SHA256, 3, "https://x/a"}},
                         "https://x/full.exe");
    save_manifest(dir / "manifest.json", manifest);
    const std::string expected =
        "{\n"
        "  \"version\": \"1.4.0\",\n"
        "  \"format\": 1,\n"
        "  \"min_updater_version\": \"1\",\n"
        "  \"full_package_url\": \"https://x/full.exe\",\n"
        "  \"full_package_sha256\": \"\",\n"
        "  \"full_package_size\": 0,\n"
        "  \"files\": [\n"
        "    {\n"
        "      \"path\": \"文档/说明.txt\",\n"
        "      \"sha256\": \"" +
        ABC_SHA256 +
        "\",\n"
        "      \"size\": 3,\n"
        "      \"url\": \"https://x/a\"\n"
        "    }\n"
        "  ]\n"
        "}\n";
    EXPECT_EQ(read_file(dir / "manifest.json"), expected);
}

TEST(SaveManifest, KeepsTheKeyOrderOfALoadedDocumentAndEmptyLists) {
    TempDir dir;
    const std::string text =
        "{\n  \"version\": \"1\",\n  \"files\": [],\n  \"removed_files\": [],\n  \"update_mode\": "
        "\"route\",\n  \"format\": 1\n}\n";
    write_file(dir / "in.json", text);
    save_manifest(dir / "out.json", load_manifest(dir / "in.json"));
    EXPECT_EQ(read_file(dir / "out.json"), text);
}

TEST(LoadManifest, RejectsInvalidJsonAndNonObjects) {
    TempDir dir;
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"files\": [", "invalid JSON in manifest "},
        {"[]", ""},
        {"{\"files\": [{\"path\": \"a\", \"size\": 1e999}]}", ": 数值超出可表示的范围"},
        {"{\"format\": -1e999}", ": 数值超出可表示的范围"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(dir / "m.json", c.text);
        try {
            load_manifest(dir / "m.json");
            ADD_FAILURE() << "accepted";
        } catch (const ManifestValidationError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(load_manifest(dir / "absent.json"), std::filesystem::filesystem_error);
}

TEST(Sha256File, MatchesKnownDigestsAndSha256sumAcrossChunkBoundaries) {
    TempDir dir;
    write_file(dir / "empty", "");
    write_file(dir / "abc", "abc");
    EXPECT_EQ(sha256_file(dir / "empty"), EMPTY_SHA256);
    EXPECT_EQ(sha256_file(dir / "abc"), ABC_SHA256);
    std::string big(2 * crypto::SHA256_FILE_CHUNK_SIZE + 1, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);
    write_file(dir / "big", big);
    const auto reference = test::run_process({"sha256sum", (dir / "big").string()});
    ASSERT_EQ(reference.status, 0);
    EXPECT_EQ(sha256_file(dir / "big"), reference.output.substr(0, 64));
    EXPECT_THROW(sha256_file(dir / "absent"), std::filesystem::filesystem_error);
    EXPECT_THROW(sha256_file(dir.path()), std::filesystem::filesystem_error);
}

TEST(FilesNeedingUpdate, ListsMissingDifferentAndNonRegularFilesOnly) {
    TempDir dir;
    write_file(dir / "same.txt", "abc");
    write_file(dir / "other.txt", "abd");  // same size, other content
    write_file(dir / "longer.txt", "abcd");
    std::filesystem::create_directories(dir / "folder.txt");
    const auto file = [](const char* path) {
        return Json{{"path", path}, {"sha256", ABC_SHA256}, {"size", 3}};
    };
    const Json manifest = {
        {"files", Json::array({file("same.txt"), file("other.txt"), file("longer.txt"),
                               file("missing.txt"), file("folder.txt")})}};
    std::vector<std::string> needed;
    for (const ReleaseFile& entry : files_needing_update(dir.path(), manifest))
        needed.push_back(entry.path);
    EXPECT_EQ(needed,
              (std::vector<std::string>{"other.txt", "longer.txt", "missing.txt", "folder.txt"}));
}

}  // namespace
}  // namespace kestrova::update
