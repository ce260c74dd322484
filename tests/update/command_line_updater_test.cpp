#include "update/command_line_updater.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/child_process.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "update/manifest.h"
#include "update/sha256_file.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;
using test::write_file;

class CommandLineUpdater : public ::testing::Test {
  protected:
    test::TempDir root;
    fs::path install = root / "install";
    fs::path staging = root / "staging";
    fs::path manifest = staging / "manifest.json";

    void SetUp() override {
        write_file(install / "kestrova-client.exe", "old client");
        write_file(install / "readme.txt", "old readme");
        stage({{"kestrova-client.exe", "new client"}, {"readme.txt", "new readme"}});
    }

    void stage(const std::vector<std::pair<std::string, std::string>>& contents) {
        std::vector<ReleaseFile> files;
        for (const auto& [path, bytes] : contents) {
            write_file(staging / path, bytes);
            files.push_back(
                {path, sha256_file(staging / path), static_cast<std::int64_t>(bytes.size()), ""});
        }
        save_manifest(manifest, manifest_to_dict("0.2.76", files));
        test::write_test_signed_documents(staging, files);
    }

    std::vector<std::string> arguments(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> argv = {KESTROVA_UPDATER_CLI, "--install-dir",  install.string(),
                                         "--staging-dir",      staging.string(), "--manifest",
                                         manifest.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
};

TEST_F(CommandLineUpdater, WaitsForTheClientToEndThenReplacesAndLaunches) {
    test::ChildProcess client({"sleep", "1"});
    const fs::path launched_marker = root / "launched";
    const fs::path program = root / "reopen.sh";
    write_file(program, "#!/bin/sh\necho started > '" + launched_marker.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);

    const auto result = test::run_process(
        arguments({"--wait-pid", std::to_string(client.pid()), "--launch", program.string()}));

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "更新完成，已替换 2 个文件。\n");
    EXPECT_EQ(read_file(install / "kestrova-client.exe"), "new client");
    // The update ran only after the client had gone.
    EXPECT_FALSE(platform::is_process_running(client.pid()));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(launched_marker) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(fs::exists(launched_marker));
}

TEST_F(CommandLineUpdater, ReportsAFailedApplicationWithStatusOneAndLaunchesNothing) {
    write_file(staging / "readme.txt", "tampered readme");
    const fs::path launched_marker = root / "launched";
    const fs::path program = root / "reopen.sh";
    write_file(program, "#!/bin/sh\necho started > '" + launched_marker.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    const auto result = test::run_process(arguments({"--launch", program.string()}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "更新失败：staged file size mismatch: readme.txt\n");
    EXPECT_EQ(read_file(install / "kestrova-client.exe"), "old client");
    EXPECT_FALSE(fs::exists(launched_marker));
}

TEST_F(CommandLineUpdater, RelativeFoldersAreTakenFromTheWorkingDirectory) {
    const auto result =
        test::run_process({"sh", "-c",
                           "cd \"$0\" && exec \"$1\" --install-dir install --staging-dir staging "
                           "--manifest staging/manifest.json",
                           root.path().string(), KESTROVA_UPDATER_CLI});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "更新完成，已替换 2 个文件。\n");
    EXPECT_EQ(read_file(install / "kestrova-client.exe"), "new client");
}

TEST_F(CommandLineUpdater, ANumberNoDoubleHoldsIsAReportedFailure) {
    write_file(manifest, "{\"files\": [{\"path\": \"readme.txt\", \"size\": 1e999}]}");
    const auto result = test::run_process(arguments());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "更新失败：invalid JSON in manifest " +
                                 fs::weakly_canonical(manifest).string() +
                                 ": 数值超出可表示的范围\n");
    EXPECT_EQ(read_file(install / "readme.txt"), "old readme");
}

TEST_F(CommandLineUpdater, AppliesOnlyWhatThePublisherSigned) {
    const fs::path kept = staging / "signed_documents.json";
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::string output;
    } refused[] = {
        {"a staged file and its entry both replaced",
         [&] {
             const std::string evil = "evil readme";
             write_file(staging / "readme.txt", evil);
             Json changed = load_manifest(manifest);
             changed["files"][1]["sha256"] = sha256_file(staging / "readme.txt");
             changed["files"][1]["size"] = evil.size();
             save_manifest(manifest, changed);
         },
         "更新失败：暂存的更新与发布签名不符，已拒绝：readme.txt\n"},
        {"a removal nobody signed",
         [&] {
             Json changed = load_manifest(manifest);
             changed["removed_files"] = Json::array({"kestrova-client.exe"});
             save_manifest(manifest, changed);
         },
         "更新失败：暂存的更新与发布签名不符，已拒绝：kestrova-client.exe\n"},
        {"the kept document changed",
         [&] {
             Json changed = load_manifest(kept);
             changed["documents"][0]["document"]["version"] = "9.9.9";
             save_manifest(kept, changed);
         },
         "更新失败：更新信息的发布签名无效，已拒绝：https://updates.example/manifest.json\n"},
        {"no signed documents", [&] { fs::remove(kept); },
         "更新失败：暂存的更新缺少发布签名，已拒绝：" + staging.string() + "\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        stage({{"kestrova-client.exe", "new client"}, {"readme.txt", "new readme"}});
        c.spoil();
        const auto result = test::run_process(arguments());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(read_file(install / "kestrova-client.exe"), "old client");
        EXPECT_EQ(read_file(install / "readme.txt"), "old readme");
    }
}

TEST_F(CommandLineUpdater, ABuildWithoutKeysAppliesAnUnsignedStaging) {
    fs::remove(staging / "signed_documents.json");
    std::ostringstream out;
    CommandLineUpdaterServices services;
    services.release_keys = {};
    CommandLineUpdaterOptions options{install, staging, manifest, 0, {}};
    EXPECT_EQ(run_command_line_updater(options, out, services), EXIT_UPDATED);
    EXPECT_EQ(read_file(install / "readme.txt"), "new readme");
}

TEST_F(CommandLineUpdater, AUsageErrorEndsWithStatusTwo) {
    const auto missing =
        test::run_process({KESTROVA_UPDATER_CLI, "--install-dir", install.string()});
    EXPECT_EQ(missing.status, 2);
    const auto bad_pid = test::run_process(arguments({"--wait-pid", "abc"}));
    EXPECT_EQ(bad_pid.status, 2);
    // A process id is a decimal number: no hexadecimal or octal readings.
    const auto hex_pid = test::run_process(arguments({"--wait-pid", "0x7fffffff"}));
    EXPECT_EQ(hex_pid.status, 2);
    // An empty path names nothing.
    for (std::size_t value = 2; value <= 6; value += 2) {
        std::vector<std::string> argv = arguments();
        SCOPED_TRACE(argv[value - 1]);
        argv[value] = "";
        const auto empty_path = test::run_process(argv);
        EXPECT_EQ(empty_path.status, 2);
    }
    EXPECT_EQ(read_file(install / "kestrova-client.exe"), "old client");
    const auto help = test::run_process({KESTROVA_UPDATER_CLI, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Kestrova客户端更新器"), std::string::npos);
}

TEST_F(CommandLineUpdater, AClientThatKeepsRunningStopsTheUpdate) {
    test::ChildProcess client({"sleep", "600"});
    std::ostringstream out;
    CommandLineUpdaterServices services;
    services.client_exit_wait = 200ms;
    bool launched = false;
    services.launch = [&](const fs::path&) { launched = true; };
    CommandLineUpdaterOptions options{install, staging, manifest, client.pid(), root / "x"};

    EXPECT_EQ(run_command_line_updater(options, out, services), EXIT_CLIENT_STILL_RUNNING);
    EXPECT_EQ(out.str(), "客户端仍在运行，无法更新。\n");
    EXPECT_FALSE(launched);
    EXPECT_EQ(read_file(install / "kestrova-client.exe"), "old client");
}

struct WaitPidText {
    const char* text;
    std::optional<std::int64_t> pid;
};

class WaitPidOption : public ::testing::TestWithParam<WaitPidText> {};

TEST_P(WaitPidOption, IsReadAsADecimalWholeNumber) {
    EXPECT_EQ(parse_wait_pid(GetParam().text), GetParam().pid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitPidOption,
    ::testing::Values(WaitPidText{"4242", 4242}, WaitPidText{"010", 10}, WaitPidText{" 12 ", 12},
                      WaitPidText{"+7", 7}, WaitPidText{"-5", -5}, WaitPidText{"0", 0},
                      WaitPidText{"0x10", std::nullopt}, WaitPidText{"", std::nullopt},
                      WaitPidText{"12.0", std::nullopt}, WaitPidText{"1e3", std::nullopt},
                      WaitPidText{"abc", std::nullopt},
                      WaitPidText{"99999999999999999999", std::nullopt}));

}  // namespace
}  // namespace kestrova::update
