// The main window's update duties on Qt's offscreen platform, asking the service sandbox for its
// latest version: the worker gate, the questions and the forced-update flow, the runtime
// maintenance and the background verification. Background jobs run when the test says so.
#include "ui/in_app_update.h"

#include <atomic>
#include <deque>
#include <memory>
#include <thread>

#include <QApplication>

#include <gtest/gtest.h>

#include "api/merchant_client_api.h"
#include "core/version.h"
#include "offline_account_service.h"
#include "qt_test_support.h"
#include "store/client_store.h"
#include "support/release_folders.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "ui/merchant_client_app.h"
#include "update/manifest.h"
#include "update/metadata_fetch.h"
#include "update/update_questions.h"
#include "update/verification_state.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers the questions as scripted and records what was shown, questions included.
class ScriptedDialogs final : public UpdateDialogs {
  public:
    std::deque<bool> answers;
    std::vector<testing::ShownMessage> shown;

    bool ask(QWidget*, const std::string& title, const std::string& text) override {
        shown.push_back({"ask", title, text});
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

  protected:
    void show_message(MessageBoxKind kind, QWidget*, const std::string& title,
                      const MerchantMessage& message) override {
        shown.push_back({message_box_kind_name(kind), title, message.text});
    }
};

class InAppUpdateFlow : public ::testing::Test {
  protected:
    test::TempDir dir;
    fs::path data = dir / "data";
    fs::path install = dir / "install";
    store::ClientStore store{data / "client.db"};
    OfflineAccountService service;
    testing::TestEnvironment environment{service};
    test::ServiceSandbox sandbox;
    ScriptedDialogs dialogs;
    InAppUpdateSetup setup;
    std::vector<std::function<void()>> jobs;
    std::vector<update::UpdateWizardRequest> wizard_requests;
    std::optional<std::string> wizard_failure;
    std::vector<std::string> opened;
    int workers_started = 0;

    void SetUp() override {
        testing::ensure_application();
        test::write_tree(install, update::release_testing::release_one());
        store.save_session(sandbox.http_url(), "shop", "secret1", "device-1", "token-1", "小店",
                           true);
        setup.packaged_build = true;
        setup.install_dir = install;
        setup.dialogs = &dialogs;
        setup.fetch_latest_version = [this](const std::string& base_url) {
            EXPECT_EQ(base_url, sandbox.http_url());
            api::MerchantClientApi client{base_url, "", "", "", 5};
            return client.latest_version();
        };
        setup.start_update_wizard = [this](const update::UpdateWizardRequest& request) {
            wizard_requests.push_back(request);
            request.progress("正在获取更新信息...");
            if (wizard_failure) throw std::runtime_error(*wizard_failure);
        };
        setup.fetch_manifest = update::fetch_json_with(5s);
        setup.full_verify_delay_ms = 10;
        setup.run_in_background = [this](std::function<void()> job) {
            jobs.push_back(std::move(job));
        };
        setup.open_url = [this](const std::string& url) { opened.push_back(url); };
    }

    std::unique_ptr<MerchantClientApp> open_window(bool startup_update_checked) {
        AppEnvironment env = environment.make();
        env.run_in_background = nullptr;            // no support contact sync
        env.default_base_url = sandbox.http_url();  // the service the session was made with
        env.hooks = {};
        install_in_app_update(env, std::make_shared<const InAppUpdateSetup>(setup));
        env.hooks.start_sync_workers = [this](MerchantClientApp&) { ++workers_started; };
        auto window =
            std::make_unique<MerchantClientApp>(store, startup_update_checked, std::move(env));
        window->show();
        return window;
    }

    void announce(const nlohmann::json& changes = nlohmann::json::object()) {
        nlohmann::json answer = {{"latest_version", "0.3.0"},
                                 {"minimum_supported_version", "0.2.0"},
                                 {"manifest_url", "https://u.example/m.json"},
                                 {"routes_url", "https://u.example/routes.json"},
                                 {"download_url", "https://u.example/setup.exe"}};
        answer.update(changes);
        sandbox.control("POST", "latest_version", answer);
    }

    // Runs the queued background jobs, then the events they posted.
    void run_jobs() {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending) job();
        for (int i = 0; i < 20; ++i) testing::process_events();
    }

    // The own check: its timer, its job, and the window's handling of the answer.
    void run_own_check(MerchantClientApp& window) {
        ASSERT_TRUE(wait_for([&] { return !jobs.empty(); }));
        run_jobs();
        window.process_ui_queue();
        for (int i = 0; i < 20; ++i) testing::process_events();
    }

    // Runs the event loop until the condition holds, for at most a generous minute.
    bool wait_for(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(1ms);
        }
        return condition();
    }

    void mark_abnormal() {
        store.set_setting(update::VERIFY_STATUS, update::STATUS_ABNORMAL);
        store.set_setting(update::VERIFY_VERSION, std::string(core::VERSION));
        store.set_setting(update::UPDATE_MANIFEST_URL, "https://u.example/saved.json");
    }
};

TEST_F(InAppUpdateFlow, WorkersWaitForTheCheckAndStartOnceWhenItFindsNothingNew) {
    announce({{"latest_version", std::string(core::VERSION)}});
    auto window = open_window(false);
    EXPECT_TRUE(window->update_gate().workers_pending());
    EXPECT_EQ(workers_started, 0);

    run_own_check(*window);

    EXPECT_EQ(workers_started, 1);
    EXPECT_TRUE(window->update_gate().check_complete());
    EXPECT_FALSE(window->update_gate().workers_pending());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(store.get_setting(update::UPDATE_MANIFEST_URL), "https://u.example/m.json");
    window->start_sync_workers();  // the gate asked once; a later login asks again itself
    EXPECT_EQ(workers_started, 2);
}

TEST_F(InAppUpdateFlow, AnOptionalUpdateRefusedLetsTheWorkersStart) {
    announce();
    auto window = open_window(false);
    dialogs.answers = {false};
    run_own_check(*window);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "发现新版本");
    EXPECT_EQ(dialogs.shown[0].text, "发现新版本 0.3.0。\n\n当前版本：" +
                                         std::string(core::VERSION) +
                                         "\n最新版本：0.3.0\n\n是否立即更新？");
    EXPECT_EQ(workers_started, 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(InAppUpdateFlow, ARequiredUpdateRefusedClosesTheWindowWithoutWorkers) {
    announce({{"minimum_supported_version", "0.3.0"}});
    auto window = open_window(false);
    dialogs.answers = {false};
    run_own_check(*window);
    EXPECT_EQ(dialogs.shown.at(0).title, "必须更新客户端");
    EXPECT_TRUE(wait_for([&] { return !window->isVisible(); }));
    EXPECT_EQ(workers_started, 0);
    EXPECT_FALSE(window->update_gate().check_complete());
    EXPECT_TRUE(window->update_gate().force_update_active());
}

TEST_F(InAppUpdateFlow, ARequiredUpdateAcceptedPreparesTheWizardThenHandsOver) {
    announce({{"minimum_supported_version", "0.3.0"}});
    auto window = open_window(false);
    dialogs.answers = {true};
    run_own_check(*window);

    // The preparation has not run yet: nothing else happens.
    UpdateProgressDialog* progress = InAppUpdate::of(*window, nullptr).progress_dialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("准备更新"));
    EXPECT_EQ(progress->message(), QStringLiteral("正在检查更新信息..."));
    EXPECT_FALSE(progress->close());  // its close button does nothing
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(workers_started, 0);

    run_jobs();

    ASSERT_EQ(wizard_requests.size(), 1u);
    const auto& request = wizard_requests[0];
    EXPECT_EQ(request.install_dir, install);
    EXPECT_EQ(request.staging_root, data / "updates");
    EXPECT_EQ(request.manifest_url, "https://u.example/m.json");
    EXPECT_EQ(request.routes_url, "https://u.example/routes.json");
    EXPECT_EQ(request.current_version, std::string(core::VERSION));
    EXPECT_EQ(request.target_version, "0.3.0");
    EXPECT_FALSE(request.force_full_repair);
    EXPECT_EQ(progress->message(), QStringLiteral("正在启动更新程序..."));
    EXPECT_TRUE(wait_for([&] { return !window->isVisible(); }));
    EXPECT_EQ(workers_started, 0);
}

TEST_F(InAppUpdateFlow, AFailedPreparationWarnsOpensTheDownloadPageAndGoesOn) {
    announce();
    wizard_failure = "缺少可视化更新程序：/opt/x";
    auto window = open_window(false);
    dialogs.answers = {true};
    run_own_check(*window);
    run_jobs();

    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "启动更新程序失败");
    EXPECT_EQ(dialogs.shown[1].text, "缺少可视化更新程序：/opt/x\n\n将打开完整安装包下载地址。");
    EXPECT_EQ(opened, std::vector<std::string>{"https://u.example/setup.exe"});
    EXPECT_EQ(workers_started, 1);  // an optional update: the client goes on
    EXPECT_TRUE(window->isVisible());
}

TEST_F(InAppUpdateFlow, ADecisionWithoutManifestOpensTheDownloadPageOrSaysThereIsNone) {
    announce({{"manifest_url", ""}});
    auto window = open_window(false);
    dialogs.answers = {true};
    run_own_check(*window);
    EXPECT_EQ(opened, std::vector<std::string>{"https://u.example/setup.exe"});
    EXPECT_EQ(workers_started, 1);

    core::UpdateDecision bare;
    InAppUpdate::of(*window, nullptr).open_update_url(bare);
    EXPECT_EQ(dialogs.shown.back().title, "缺少下载地址");
    EXPECT_EQ(dialogs.shown.back().text, "服务器尚未配置客户端下载地址，请联系管理员。");
}

TEST_F(InAppUpdateFlow, AnAlteredInstallationWithTheServiceUnreachableMustBeRepaired) {
    mark_abnormal();
    setup.fetch_latest_version = [](const std::string&) -> nlohmann::json {
        throw std::runtime_error("网络连接失败");
    };
    auto window = open_window(false);
    dialogs.answers = {true};
    run_own_check(*window);
    ASSERT_EQ(dialogs.shown.at(0).title, "必须修复客户端");
    EXPECT_EQ(dialogs.shown[0].text, std::string(update::ABNORMAL_REPAIR_MESSAGE) + "\n\n" +
                                         update::force_update_support_text());
    run_jobs();
    ASSERT_EQ(wizard_requests.size(), 1u);
    EXPECT_TRUE(wizard_requests[0].force_full_repair);
    EXPECT_EQ(wizard_requests[0].manifest_url, "https://u.example/saved.json");
    EXPECT_EQ(wizard_requests[0].full_manifest_url, "https://u.example/saved.json");
    EXPECT_EQ(workers_started, 0);
}

TEST_F(InAppUpdateFlow, ARepairRefusedSaysTheClientCannotBeUsedAndCloses) {
    mark_abnormal();
    announce({{"latest_version", std::string(core::VERSION)}});
    auto window = open_window(false);
    dialogs.answers = {false};
    run_own_check(*window);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "error");
    EXPECT_EQ(dialogs.shown[1].title, "客户端暂时不能使用");
    EXPECT_TRUE(wait_for([&] { return !window->isVisible(); }));
    EXPECT_EQ(workers_started, 0);
}

TEST_F(InAppUpdateFlow, ALocalTestReleaseCompletesTheCheckWithoutAsking) {
    mark_abnormal();
    test::write_file(install / ".local_test_release", "");
    sandbox.control("POST", "requests/clear");
    auto window = open_window(false);
    ASSERT_TRUE(wait_for([&] { return window->update_gate().check_complete(); }));
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(workers_started, 1);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(sandbox.requests().empty());
}

TEST_F(InAppUpdateFlow, RuntimeMaintenanceRunsInAPackagedBuild) {
    store.set_setting(update::VERIFY_VERIFIED_VERSION, std::string(core::VERSION));
    auto window = open_window(true);
    ASSERT_TRUE(wait_for([&] { return !jobs.empty(); }));  // after 5 seconds
    run_jobs();
    EXPECT_TRUE(fs::is_directory(data / "updates" / "updater-runtime"));
    EXPECT_NE(
        test::read_file(data / "updates" / "updater-runtime.log").find("updater-runtime rebuilt"),
        std::string::npos);
}

class InAppVerification : public InAppUpdateFlow {
  protected:
    test::ReleaseShelf shelf{sandbox, dir / "shelf", sandbox.http_url()};

    void SetUp() override {
        InAppUpdateFlow::SetUp();
        shelf.publish_release(install, std::string(core::VERSION));
        store.set_setting(update::UPDATE_FULL_MANIFEST_URL,
                          shelf.manifest_url(std::string(core::VERSION)));
    }

    // A window opened after start-up passed the gate; its verification job, once it exists.
    std::unique_ptr<MerchantClientApp> open_and_wait_for_verification() {
        auto window = open_window(true);
        EXPECT_TRUE(wait_for([&] { return !jobs.empty(); }));
        return window;
    }
};

TEST_F(InAppVerification, ANewVersionIsVerifiedCleanAndNotAgain) {
    auto window = open_and_wait_for_verification();
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_DUE);
    run_jobs();
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_VERIFIED);
    EXPECT_EQ(store.get_setting(update::VERIFY_VERIFIED_VERSION), std::string(core::VERSION));
    EXPECT_EQ(store.get_setting(update::VERIFY_ABNORMAL_FILES), "[]");

    window.reset();
    jobs.clear();
    auto again = open_window(true);
    const auto until = std::chrono::steady_clock::now() + 200ms;
    wait_for([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_TRUE(jobs.empty());  // nothing is due
}

TEST_F(InAppVerification, ChangedFilesMarkTheInstallationAbnormal) {
    test::write_file(install / "readme.txt", "readme 0.2.75 but changed");
    auto window = open_and_wait_for_verification();
    run_jobs();
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_ABNORMAL);
    EXPECT_EQ(store.get_setting(update::VERIFY_LAST_ERROR), "文件完整性校验发现异常");
    EXPECT_EQ(store.get_setting(update::VERIFY_ABNORMAL_FILES),
              "[{\"path\":\"readme.txt\",\"reason\":\"size_mismatch\"}]");
}

// Counts the verification's sleeps instead of sleeping them.
class CountingPacer final : public update::Pacer {
  public:
    std::atomic<int> sleeps{0};
    std::chrono::steady_clock::time_point now() const override {
        return std::chrono::steady_clock::now();
    }
    void sleep_for(std::chrono::steady_clock::duration) override {
        ++sleeps;
        std::this_thread::sleep_for(1ms);
    }
};

TEST_F(InAppVerification, WaitsWhileInvoicesAreBeingIssued) {
    CountingPacer pacer;
    setup.verification.pacer = &pacer;
    auto window = open_and_wait_for_verification();
    auto pause = window->update_gate().verification_pause();
    pause->auto_invoice_active = true;
    std::thread verification([job = std::move(jobs.front())] { job(); });
    jobs.clear();
    ASSERT_TRUE(wait_for([&] { return pacer.sleeps >= 3; }));
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_VERIFYING);
    pause->auto_invoice_active = false;
    verification.join();
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_VERIFIED);
}

// The service announces a newer release than the one running: its manifest is not this one's.
class NewerReleaseAnnounced : public InAppVerification {
  protected:
    const std::string running{core::VERSION};
    const std::string newer = "9.9.9";

    void SetUp() override {
        InAppVerification::SetUp();
        auto files = update::release_testing::release_one();
        files["readme.txt"] = "readme 9.9.9";
        files.erase("docs/old.txt");
        test::write_tree(dir / "newer", files);
        shelf.publish_release(dir / "newer", newer);
        shelf.publish_route(running, newer);
        store.set_setting(update::UPDATE_FULL_MANIFEST_URL, shelf.manifest_url(newer));
        store.set_setting(update::UPDATE_MANIFEST_URL, shelf.manifest_url(newer));
        store.set_setting(update::UPDATE_ROUTES_URL, shelf.routes_url());
    }
};

TEST_F(NewerReleaseAnnounced, TheCleanInstallationIsVerifiedAgainstItsOwnRelease) {
    auto window = open_and_wait_for_verification();
    run_jobs();
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_VERIFIED);
    EXPECT_EQ(store.get_setting(update::VERIFY_VERIFIED_VERSION), running);
    EXPECT_EQ(store.get_setting(update::VERIFY_ABNORMAL_FILES), "[]");
}

TEST_F(NewerReleaseAnnounced, AFileChangedUnderTheRunningReleaseIsStillFound) {
    test::write_file(install / "readme.txt", "readme 0.2.7X");  // same size, other bytes
    auto window = open_and_wait_for_verification();
    run_jobs();
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_ABNORMAL);
    EXPECT_EQ(store.get_setting(update::VERIFY_ABNORMAL_FILES),
              "[{\"path\":\"readme.txt\",\"reason\":\"sha256_mismatch\"}]");
}

TEST_F(NewerReleaseAnnounced, WithoutTheRunningReleasesManifestNothingIsJudged) {
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"no route index saved", [&] { store.set_setting(update::UPDATE_ROUTES_URL, ""); }},
        {"the index has no entry for the running version",
         [&] {
             sandbox.control("POST", "releases/switch",
                             {{"kind", "missing_route"}, {"version", running}});
         }},
        {"the listed manifest is of another release",
         [&] {
             const fs::path listed = dir / "shelf/manifests" / (running + ".json");
             test::write_file(listed, test::read_file(dir / "shelf/manifests/9.9.9.json"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.control("POST", "releases/clear", nlohmann::json::object());
        store.set_setting(update::UPDATE_ROUTES_URL, shelf.routes_url());
        c.arrange();
        store.set_setting(update::VERIFY_STATUS, update::STATUS_DUE);
        auto window = open_and_wait_for_verification();
        run_jobs();
        EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_DUE);
        EXPECT_EQ(store.get_setting(update::VERIFY_ABNORMAL_FILES), "");
        EXPECT_EQ(store.get_setting(update::VERIFY_LAST_ERROR), "");
        EXPECT_FALSE(update::installation_marked_abnormal(store, {true, install},
                                                          std::string_view(core::VERSION)));
    }
}

TEST_F(InAppVerification, AManifestChangedAfterSigningJudgesNothingAndStaysDue) {
    setup.fetch_manifest = update::checked_fetch_json_with(5s);
    const fs::path manifest = dir / "shelf/manifests" / (std::string(core::VERSION) + ".json");
    update::Json changed = update::load_manifest(manifest);
    changed["files"][0]["sha256"] = std::string(64, 'e');
    update::save_manifest(manifest, changed);
    auto window = open_and_wait_for_verification();
    run_jobs();
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_DUE);
    EXPECT_EQ(store.get_setting(update::VERIFY_LAST_ERROR).rfind("更新信息的发布签名无效", 0), 0u);
}

TEST_F(InAppVerification, AFailedFetchLeavesTheVersionDueWithTheError) {
    store.set_setting(update::UPDATE_FULL_MANIFEST_URL, sandbox.http_url() + "/releases/none.json");
    auto window = open_and_wait_for_verification();
    run_jobs();
    EXPECT_EQ(store.get_setting(update::VERIFY_STATUS), update::STATUS_DUE);
    EXPECT_EQ(store.get_setting(update::VERIFY_LAST_ERROR).rfind("更新元数据下载失败：", 0), 0u);
}

}  // namespace
}  // namespace kestrova::ui
