// Update metadata and files fetched from the service sandbox over real HTTP and HTTPS.
#include "update/update_fetch.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "update/sha256_file.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;

std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const UpdatePreparationError& error) {
        return error.what();
    }
    return "<no error>";
}

class UpdateFetch : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::ServiceSandbox sandbox;
    test::ReleaseShelf shelf{sandbox, dir / "shelf", sandbox.http_url()};
    fs::path target = dir / "staging" / "lib" / "big.bin";
    ReleaseFile big;

    void SetUp() override {
        std::string bytes(3 * DOWNLOAD_CHUNK + 17, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
        test::write_tree(dir / "build", {{"lib/big.bin", bytes}, {"app.exe", "program"}});
        shelf.publish_release(dir / "build", "0.2.76");
        big = validate_release_file(shelf.manifest("0.2.76")["files"][1]);
        ASSERT_EQ(big.path, "lib/big.bin");
    }

    fs::path temporary() const { return fs::path(target.string() + ".download"); }
};

TEST_F(UpdateFetch, FetchesAManifest) {
    const Json manifest = fetch_json(shelf.manifest_url("0.2.76"));
    EXPECT_EQ(manifest, shelf.manifest("0.2.76"));
}

TEST_F(UpdateFetch, MetadataFailuresNameTheirCause) {
    EXPECT_EQ(failure_of([&] { fetch_json(sandbox.http_url() + "/releases/none.json"); }),
              "更新元数据下载失败：HTTP 404：" + sandbox.http_url() + "/releases/none.json");
    EXPECT_EQ(failure_of([&] { fetch_json(big.url); }).rfind("更新元数据下载失败：invalid JSON", 0),
              0u);
    test::write_file(dir / "shelf" / "deep.json", std::string(40, '[') + std::string(40, ']'));
    EXPECT_EQ(failure_of([&] { fetch_json(sandbox.http_url() + "/releases/deep.json"); }),
              "更新元数据下载失败：" + sandbox.http_url() +
                  "/releases/deep.json nests deeper than 32 levels");
}

TEST_F(UpdateFetch, DownloadsAndVerifiesAFileInChunksReportingTheBytes) {
    std::vector<std::int64_t> reported;
    download_file(big.url, target, big.sha256, DOWNLOAD_TIMEOUT,
                  {big.size, [&](std::int64_t bytes) { reported.push_back(bytes); }});
    EXPECT_EQ(sha256_file(target), big.sha256);
    EXPECT_FALSE(fs::exists(temporary()));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), big.size);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

TEST_F(UpdateFetch, AWrongDigestLeavesNeitherTheFileNorItsTemporary) {
    sandbox.control("POST", "releases/switch", {{"kind", "wrong_digest"}});
    EXPECT_EQ(failure_of([&] { download_file(big.url, target, big.sha256); }),
              "更新文件校验失败：" + big.url);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(temporary()));
}

TEST_F(UpdateFetch, ATruncatedDownloadNeverReplacesTheDestination) {
    test::write_file(target, "the previous content");
    sandbox.control("POST", "releases/switch", {{"kind", "truncate"}});
    const std::string failure = failure_of([&] {
        download_file(big.url, target, big.sha256, 10s, {big.size, {}});
    });
    EXPECT_EQ(failure.rfind("更新文件下载失败：" + big.url + "（", 0), 0u) << failure;
    EXPECT_EQ(read_file(target), "the previous content");
}

TEST_F(UpdateFetch, AStalledDownloadTimesOutWithAPlainReason) {
    sandbox.control("POST", "releases/switch", {{"kind", "stall"}, {"delay", 60}});
    const auto started = std::chrono::steady_clock::now();
    const std::string failure = failure_of([&] { download_file(big.url, target, big.sha256, 2s); });
    EXPECT_EQ(failure, "更新文件下载失败：" + big.url + "（2 秒内没有收到数据，连接超时）");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50s);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(UpdateFetch, AnAnswerLongerThanTheManifestSaysIsCutOff) {
    const std::string failure = failure_of([&] {
        download_file(big.url, target, "", DOWNLOAD_TIMEOUT, {100, {}});
    });
    EXPECT_EQ(failure, "更新文件下载失败：" + big.url + "（文件比更新清单记载的大）");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(UpdateFetch, APlantedLinkAtTheTemporaryNameIsReplacedNotFollowed) {
    test::write_file(dir / "elsewhere.txt", "elsewhere");
    fs::create_directories(target.parent_path());
    fs::create_symlink(dir / "elsewhere.txt", temporary());
    download_file(big.url, target, big.sha256);
    EXPECT_EQ(read_file(dir / "elsewhere.txt"), "elsewhere");
    EXPECT_EQ(sha256_file(target), big.sha256);
}

TEST(UpdateFetchTls, TrustsOnlyTheConfiguredAuthority) {
    const test::TestCa ca;
    const test::ServiceSandbox sandbox(&ca);
    test::TempDir dir;
    test::ReleaseShelf shelf(sandbox, dir / "shelf", sandbox.https_url());
    test::write_tree(dir / "build", {{"a.txt", "over TLS"}});
    shelf.publish_release(dir / "build", "0.2.76");
    const std::string url = shelf.manifest_url("0.2.76");
    {
        const test::ScopedEnvironment trust("SSL_CERT_FILE", ca.ca_certificate().string());
        EXPECT_EQ(fetch_json(url)["version"], "0.2.76");
    }
    const test::TestCa other;
    const test::ScopedEnvironment wrong("SSL_CERT_FILE", other.ca_certificate().string());
    EXPECT_NE(failure_of([&] { fetch_json(url); }).find("SSL"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::update
