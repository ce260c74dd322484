// The whole update with real processes: a packaged client asked to update starts the wizard and
// exits; the wizard (the real KestrovaUpdater, on the offscreen platform) downloads the route from
// the sandbox, verifies it, waits for the client to be gone and applies it.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/child_process.h"
#include "update_scenario.h"

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::UpdateScenario;

class WholeUpdate : public ::testing::Test {
  protected:
    UpdateScenario scenario;
    fs::path runtime_dir = scenario.dir / "xdg";
    fs::path run_log = scenario.dir / "client-runs.log";
    fs::path updater_log = scenario.data / "logs" / "updater.log";
    std::optional<std::int64_t> wizard_pid;

    void SetUp() override {
        fs::create_directories(runtime_dir);
        fs::permissions(runtime_dir, fs::perms::owner_all, fs::perm_options::replace);
        const std::string wizard = test::read_file(KESTROVA_UPDATER_PATH);
        scenario.one[std::string(update::UPDATER_EXE_NAME)] = wizard;
        // A new wizard, a new runtime library, a changed and a larger file, one removed.
        scenario.publish({{std::string(update::UPDATER_EXE_NAME), wizard + "release 0.2.76"},
                          {"_internal/lib/shared.so", "shared 0.2.76"},
                          {"readme.txt", "readme 0.2.76"},
                          {"data/big.bin", std::string(3u << 20, 'z')},
                          {"docs/old.txt", ""}});
        fs::permissions(scenario.install / update::UPDATER_EXE_NAME, fs::perms::owner_all);
        scenario.sandbox.control("POST", "latest_version",
                                 scenario.shelf.latest_version_answer("0.2.76"));
    }

    void TearDown() override {
        if (wizard_pid && platform::is_process_running(*wizard_pid)) {
            ::kill(static_cast<pid_t>(*wizard_pid), SIGTERM);
            platform::wait_for_process_exit(*wizard_pid, 10s);
        }
    }

    // Runs the client to its end; answers its output.
    std::string run_client() {
        test::ChildProcess client({KESTROVA_CLIENT_STAND_IN, "--data-dir", scenario.data.string()},
                                  {{"CLIENT_API_BASE_URL", scenario.sandbox.http_url()},
                                   {"XDG_RUNTIME_DIR", runtime_dir.string()},
                                   {"QT_QPA_PLATFORM", "offscreen"},
                                   {"KESTROVA_TEST_INSTALL_DIR", scenario.install.string()},
                                   {"KESTROVA_TEST_RUN_LOG", run_log.string()}});
        const std::string output = client.read_rest();
        EXPECT_EQ(client.wait(), 0) << output;
        return output;
    }

    std::string log_text() const {
        return fs::exists(updater_log) ? test::read_file(updater_log) : std::string();
    }

    // Waits for the wizard's log to name its process and to say the line; false at the deadline.
    bool wait_for_log(const std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = log_text();
            std::smatch started;
            if (!wizard_pid &&
                std::regex_search(text, started,
                                  std::regex(R"(update wizard started \(pid (\d+)\))"))) {
                wizard_pid = std::stoll(started[1]);
            }
            if (text.find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
};

TEST_F(WholeUpdate, TheClientHandsOverAndTheWizardInstallsTheNewReleaseByteForByte) {
    const std::string output = run_client();
    EXPECT_NE(output.find("正在启动更新程序..."), std::string::npos) << output;
    EXPECT_EQ(output.find("main window"), std::string::npos);

    ASSERT_TRUE(wait_for_log("update wizard finished")) << log_text();

    EXPECT_EQ(scenario.installed(), scenario.two);
    // The release touched the runtime: the wizard ran from the private copy, which carries the
    // new files too.
    EXPECT_NE(log_text().find(" as " + (scenario.staging_root / "updater-runtime").string()),
              std::string::npos);
    EXPECT_EQ(test::read_file(scenario.staging_root / "updater-runtime/_internal/lib/shared.so"),
              "shared 0.2.76");
    // The wizard is still showing its window and never started the client again.
    ASSERT_TRUE(wizard_pid.has_value());
    EXPECT_TRUE(platform::is_process_running(*wizard_pid));
    EXPECT_EQ(test::read_file(run_log), "started\n");
}

TEST_F(WholeUpdate, AWrongDigestRefusesToApplyAndLeavesTheInstallationAsItWas) {
    // The client prepares only the runtime's files: the wizard meets the spoilt one.
    std::string big_url;
    for (const auto& file : scenario.shelf.manifest("0.2.76")["files"]) {
        if (file["path"] == "data/big.bin") big_url = file["url"];
    }
    scenario.sandbox.control(
        "POST", "releases/switch",
        {{"kind", "wrong_digest"}, {"path", big_url.substr(scenario.sandbox.http_url().size())}});
    const std::string output = run_client();
    EXPECT_NE(output.find("正在启动更新程序..."), std::string::npos) << output;

    ASSERT_TRUE(wait_for_log("update failed")) << log_text();

    EXPECT_NE(log_text().find("更新文件校验失败"), std::string::npos);
    EXPECT_EQ(scenario.installed(), scenario.one);
}

}  // namespace
}  // namespace kestrova::updater
