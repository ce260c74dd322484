#include "app/startup_sequence.h"

#include <gtest/gtest.h>

#include "core/service_urls.h"
#include "core/version.h"
#include "recording_feedback.h"
#include "store/client_store.h"
#include "support/scripted_mutex_api.h"
#include "support/temp_dir.h"

namespace kestrova::app {
namespace {
namespace fs = std::filesystem;

const std::string VERSION_TEXT(core::VERSION);

// One start of the client with every collaborator scripted, and the order of what happened.
class StartupSequence : public ::testing::Test {
  protected:
    test::TempDir root;
    fs::path data_dir = root / "data";
    std::shared_ptr<test::ScriptedMutexApi> mutex = std::make_shared<test::ScriptedMutexApi>();
    std::vector<std::string> events;
    std::string latest_answer = R"({"latest_version":")" + VERSION_TEXT +
                                R"(","minimum_supported_version":")" + VERSION_TEXT + R"("})";
    bool answer_yes = false;
    bool fetch_fails = false;
    // What the main window was given, and whether the lock was still held while it ran.
    std::optional<fs::path> main_window_db;
    std::optional<bool> main_window_update_checked;
    std::vector<std::string> mutex_calls_while_window_ran;

    StartupCollaborators collaborators() {
        StartupCollaborators c;
        c.single_instance_lock = std::make_shared<platform::SingleInstanceLock>("Local\\T", mutex);
        c.already_running_message = [this] { events.push_back("already running"); };
        c.make_feedback = [this] {
            events.push_back("feedback created");
            return std::make_unique<test::RecordingFeedback>(events, answer_yes);
        };
        c.fetch_update_info = [this](const std::string& base_url) {
            events.push_back("fetch " + base_url);
            if (fetch_fails) throw std::runtime_error("HTTP 503");
            return nlohmann::json::parse(latest_answer);
        };
        c.start_update = [this](const core::UpdateDecision& d, const fs::path&, StartupFeedback&) {
            events.push_back("start update " + d.latest_version);
        };
        c.open_log_file = [this](const fs::path& dir) { events.push_back("log " + dir.string()); };
        c.load_main_window = [this]() -> MainWindowRunner {
            events.push_back("load main window");
            return [this](store::ClientStore& store, bool startup_update_checked) {
                events.push_back("main window");
                main_window_db = store.db_path();
                main_window_update_checked = startup_update_checked;
                mutex_calls_while_window_ran = mutex->calls;
                return 0;
            };
        };
        c.build = BuildFacts{false, root / "source", root / "install"};
        c.environment = [](const std::string&) { return std::nullopt; };
        return c;
    }

    int start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"kestrova-client", "--data-dir", data_dir.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_startup(args, collaborators());
    }
};

TEST_F(StartupSequence, NoUpdateOpensTheMainWindowOnTheSameStoreWhileHoldingTheLock) {
    // A session saved with another service: the version is asked of the configured one.
    store::ClientStore(data_dir / "client.db")
        .save_session("https://saved.test", "u", "", "", "", "", false);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "feedback created", "log " + data_dir.string(), "show 正在启动客户端...",
                          "status 正在读取本地配置...", "status 正在检查更新...",
                          "fetch " + core::default_client_api_base_url(),
                          "status 正在打开主窗口...", "close", "load main window", "main window"}));
    EXPECT_EQ(main_window_db, data_dir / "client.db");
    EXPECT_EQ(main_window_update_checked, true);
    EXPECT_EQ(mutex_calls_while_window_ran, (std::vector<std::string>{"create Local\\T"}));
    EXPECT_EQ(mutex->calls,
              (std::vector<std::string>{"create Local\\T", "release 42", "close 42"}));
}

TEST_F(StartupSequence, AMainWindowThatFailsStillReleasesTheLock) {
    auto c = collaborators();
    c.load_main_window = []() -> MainWindowRunner {
        return [](store::ClientStore&, bool) -> int { throw std::runtime_error("window failed"); };
    };
    EXPECT_THROW(run_startup({"kestrova-client", "--data-dir", data_dir.string()}, std::move(c)),
                 std::runtime_error);
    EXPECT_EQ(mutex->calls,
              (std::vector<std::string>{"create Local\\T", "release 42", "close 42"}));
}

TEST_F(StartupSequence, SecondStartShowsTheWarningOnlyAndReturnsOne) {
    mutex->next_error = platform::ERROR_ALREADY_EXISTS_CODE;
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"already running"}));
    EXPECT_EQ(mutex->calls, (std::vector<std::string>{"create Local\\T", "close 42"}));
    EXPECT_FALSE(fs::exists(data_dir));  // nothing happens before the lock
}

TEST_F(StartupSequence, UsageErrorEndsBeforeTheLock) {
    EXPECT_EQ(start({"--unknown"}), 2);
    EXPECT_TRUE(mutex->calls.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(StartupSequence, DeclinedOptionalUpdateOpensTheMainWindow) {
    latest_answer =
        R"({"latest_version":"9.9.9","minimum_supported_version":")" + VERSION_TEXT + R"("})";
    EXPECT_EQ(start(), 0);
    EXPECT_NE(std::find(events.begin(), events.end(), "ask optional"), events.end());
    EXPECT_EQ(events.back(), "main window");
}

TEST_F(StartupSequence, AcceptedOptionalUpdateNeverLoadsTheMainWindow) {
    latest_answer =
        R"({"latest_version":"9.9.9","minimum_supported_version":")" + VERSION_TEXT + R"("})";
    answer_yes = true;
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(std::find(events.begin(), events.end(), "load main window"), events.end());
    EXPECT_EQ(events.back(), "close");
    EXPECT_NE(std::find(events.begin(), events.end(), "start update 9.9.9"), events.end());
    EXPECT_EQ(mutex->calls.back(), "close 42");
    EXPECT_EQ(mutex->calls.size(), 3u);
}

TEST_F(StartupSequence, DeclinedRequiredUpdateEndsWithZeroAndReleasesTheLock) {
    latest_answer = R"({"latest_version":"9.9.9","minimum_supported_version":"9.9.9"})";
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(std::find(events.begin(), events.end(), "load main window"), events.end());
    EXPECT_EQ(std::find(events.begin(), events.end(), "start update 9.9.9"), events.end());
    EXPECT_EQ(events.back(), "close");
    EXPECT_EQ(mutex->calls,
              (std::vector<std::string>{"create Local\\T", "release 42", "close 42"}));
}

TEST_F(StartupSequence, FailedVersionQueryOpensTheMainWindowAtTheDefaultAddress) {
    fetch_fails = true;
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(events.back(), "main window");
    const auto fetch = std::find_if(events.begin(), events.end(),
                                    [](const std::string& e) { return e.starts_with("fetch "); });
    ASSERT_NE(fetch, events.end());
    EXPECT_NE(*fetch, "fetch ");  // the configured default, never empty
}

TEST_F(StartupSequence, AFailureOpeningTheStoreClosesTheWindowAndReleasesTheLock) {
    fs::create_directories(data_dir / "client.db");  // a folder where the database file belongs
    EXPECT_ANY_THROW(start());
    EXPECT_EQ(events.back(), "close");
    EXPECT_EQ(mutex->calls,
              (std::vector<std::string>{"create Local\\T", "release 42", "close 42"}));
}

}  // namespace
}  // namespace kestrova::app
