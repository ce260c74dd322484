// Update metadata and files fetched from the service sandbox over real HTTP and HTTPS.
#include "update/update_fetch.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/file_server.h"
#include "support/numbered_name.h"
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

// Update files are code: they come over https, or over plain http only from this machine (the
// sandboxes). Nothing is sent to any other address.
TEST_F(UpdateFetch, PlainHttpAddressesElsewhereAreRefusedUnsent) {
    for (const std::string url : {"http://updates.example.cn/releases/0.2.76.json",
                                  "http://localhost:1/releases/0.2.76.json",
                                  "ftp://updates.example.cn/a", "releases/0.2.76.json"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(failure_of([&] { fetch_json(url); }),
                  "更新元数据下载失败：只接受 HTTPS 地址：" + url);
        EXPECT_EQ(failure_of([&] { download_file(url, target, big.sha256); }),
                  "更新文件下载失败：" + url + "（只接受 HTTPS 地址）");
        EXPECT_FALSE(fs::exists(temporary()));
    }
}

// A transfer that trickles (a byte every tenth of a second here) ends at the minimum speed or at
// its deadline, the metadata fetch and a file download alike.
TEST_F(UpdateFetch, ATrickleEndsAtTheMinimumSpeedOrTheDeadline) {
    const std::string manifest_url = shelf.manifest_url("0.2.76");
    const std::string path = manifest_url.substr(sandbox.http_url().size());
    const std::string file_path = big.url.substr(sandbox.http_url().size());
    const struct {
        const char* name;
        TransferFloor floor;
        std::string cause;
    } cases[] = {
        {"too slow",
         {.minimum_bytes_per_second = 1000, .speed_window = 1s},
         "下载速度持续低于每秒 1000 字节，已中止"},
        {"past the deadline",
         {.minimum_bytes_per_second = 0, .deadline_base = 2s},
         "超过 2 秒仍未完成，已中止"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.control("POST", "faults/clear");
        for (const std::string& dripping : {path, file_path}) {
            sandbox.add_fault({{"kind", "drip"},
                               {"path", dripping},
                               {"body", std::string(400, ' ')},
                               {"interval", 0.1}});
        }
        UpdateFetcher fetcher(c.floor);
        EXPECT_EQ(failure_of([&] { fetcher.fetch_json(manifest_url); }),
                  "更新元数据下载失败：" + c.cause);
        EXPECT_EQ(failure_of([&] { fetcher.download_file(big.url, target, big.sha256); }),
                  "更新文件下载失败：" + big.url + "（" + c.cause + "）");
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST(UpdateDeadline, GrowsWithTheFilesSize) {
    const TransferFloor floor{.deadline_base = 120s, .deadline_bytes_per_second = 1000};
    const std::pair<std::int64_t, std::chrono::seconds> cases[] = {
        {-1, 120s}, {0, 120s}, {1, 121s}, {1000, 121s}, {1001, 122s}, {3600 * 1000, 3720s},
    };
    for (const auto& [size, deadline] : cases)
        EXPECT_EQ(download_deadline(size, floor), deadline) << size;
}

// The files of an update share one connection to their host (one each before: 2 000 connections
// for 2 000 files).
TEST(UpdateFetchConnections, TheFilesOfAnUpdateShareOneConnection) {
    test::TempDir dir;
    constexpr int FILES = 30;
    for (int i = 0; i < FILES; ++i)
        test::write_file(dir / "host" / test::numbered("f", i), test::numbered("file ", i));
    const test::KeepAliveFileServer host(dir / "host");
    UpdateFetcher fetcher;
    for (int i = 0; i < FILES; ++i) {
        const std::string name = test::numbered("f", i);
        fetcher.download_file(host.url() + "/" + name, dir / "staging" / name);
        EXPECT_EQ(read_file(dir / "staging" / name), test::numbered("file ", i));
    }
    EXPECT_EQ(fetcher.connections_opened(), 1);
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
