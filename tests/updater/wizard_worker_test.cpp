// The wizard's update run against releases served by the sandbox, without a window: the events
// it posts, what it leaves in the install folder, and how each fault ends.
#include "updater/wizard_worker.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "update/manifest.h"
#include "update/release_publisher.h"
#include "update_scenario.h"
#include "updater/wizard_model.h"

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::UpdateScenario;

// The real disk, except that the first copy into the install folder of the file named fails.
class FailingDisk final : public update::UpdateFileSystem {
  public:
    std::string fail_name;
    void copy_file(const fs::path& source, const fs::path& target,
                   std::string_view expected_sha256) override {
        if (target.filename() == fail_name && target.parent_path().filename() == "install") {
            fail_name.clear();
            throw fs::filesystem_error("injected copy failure", target,
                                       std::make_error_code(std::errc::io_error));
        }
        update::UpdateFileSystem::copy_file(source, target, expected_sha256);
    }
};

class WizardWorker : public ::testing::Test {
  protected:
    UpdateScenario scenario;
    WizardServices services;
    std::vector<std::int64_t> waited_for;
    bool client_ends = true;
    FailingDisk disk;

    WizardWorker() {
        services.timeouts.download = 2s;
        services.wait_for_exit = [this](std::int64_t pid, std::chrono::milliseconds timeout) {
            EXPECT_EQ(timeout, 90s);
            waited_for.push_back(pid);
            return client_ends;
        };
        services.apply.file_system = &disk;
    }

    // Runs the update; answers its events and the model they leave.
    std::vector<WizardEvent> run(WizardModel& model) {
        WizardOptions options = testing::options_of(scenario);
        options.wait_pid = 777;
        WizardEventQueue queue;
        EXPECT_TRUE(model.start());
        run_update(options, services, queue);
        std::vector<WizardEvent> events = queue.take_all();
        for (const WizardEvent& event : events) model.apply(event);
        return events;
    }

    std::string failure_after_run() {
        WizardModel model("0.2.75", "0.2.76");
        run(model);
        EXPECT_FALSE(model.running());
        EXPECT_TRUE(model.retry_enabled());
        EXPECT_TRUE(model.close_enabled());
        return model.status();
    }

    void switch_on(const nlohmann::json& release_switch) {
        scenario.sandbox.control("POST", "releases/switch", release_switch);
    }
};

std::vector<std::string> statuses(const std::vector<WizardEvent>& events) {
    std::vector<std::string> texts;
    for (const WizardEvent& event : events) {
        if (event.kind == WizardEventKind::status) {
            texts.push_back(event.text + " @" + std::to_string(event.progress.value_or(-1)));
        }
    }
    return texts;
}

TEST_F(WizardWorker, DownloadsVerifiesWaitsAndAppliesTheRoute) {
    scenario.publish();
    WizardModel model("0.2.75", "0.2.76");

    const auto events = run(model);

    EXPECT_EQ(scenario.installed(), scenario.two);
    EXPECT_EQ(waited_for, std::vector<std::int64_t>{777});
    EXPECT_EQ(statuses(events),
              (std::vector<std::string>{"正在获取更新信息... @5", "正在下载更新文件 1/2... @37",
                                        "正在下载更新文件 2/2... @65", "正在校验文件完整性... @70",
                                        "正在等待客户端退出... @78", "正在替换程序文件... @88"}));
    EXPECT_EQ(model.status(), SUCCESS_MESSAGE);
    EXPECT_EQ(model.progress(), 100);
    EXPECT_EQ(model.detail(), "已更新 2 个文件。");
    for (std::size_t i = 0; i < STEP_NAMES.size(); ++i) {
        EXPECT_EQ(model.steps()[i], step_text(i, StepState::done));
    }
    EXPECT_FALSE(model.retry_enabled());
    EXPECT_TRUE(model.close_enabled());
    const auto staged =
        update::load_manifest(scenario.staging_root / "update-0.2.76/manifest.json");
    EXPECT_EQ(staged["removed_files"], update::Json::array({"docs/old.txt"}));
}

TEST_F(WizardWorker, ReportsTheBytesOfTheFileBeingDownloaded) {
    scenario.publish({{"big.bin", std::string(5u << 20, 'x')}});
    WizardModel model("0.2.75", "0.2.76");
    const auto events = run(model);
    bool saw_bytes = false;
    for (const WizardEvent& event : events) {
        saw_bytes = saw_bytes || (event.kind == WizardEventKind::detail &&
                                  event.text == "big.bin\n已下载 5.0 MB / 5.0 MB");
    }
    EXPECT_TRUE(saw_bytes);
}

TEST_F(WizardWorker, AnInstallationThatMatchesNeedsNothingAndWaitsForNobody) {
    scenario.publish({});
    WizardModel model("0.2.75", "0.2.76");
    run(model);
    EXPECT_EQ(model.status(), NO_UPDATE_MESSAGE);
    EXPECT_EQ(model.progress(), 100);
    EXPECT_EQ(model.steps()[5], step_text(5, StepState::done));
    EXPECT_TRUE(waited_for.empty());
    EXPECT_FALSE(fs::exists(scenario.staging_root / "update-0.2.76"));
}

TEST_F(WizardWorker, ARouteThatOnlyRemovesFilesStillWaitsAndApplies) {
    scenario.publish({{"docs/old.txt", ""}});
    WizardModel model("0.2.75", "0.2.76");
    run(model);
    EXPECT_EQ(model.status(), SUCCESS_MESSAGE);
    EXPECT_EQ(waited_for.size(), 1u);
    EXPECT_FALSE(fs::exists(scenario.install / "docs/old.txt"));
    EXPECT_EQ(model.detail(), "已更新 0 个文件。");
}

TEST_F(WizardWorker, AForcedRepairRestoresWhatTheFullManifestNames) {
    scenario.publish();
    test::write_file(scenario.install / "readme.txt", "tampered");
    fs::remove(scenario.install / update::release_testing::key_file(0));
    WizardOptions options = testing::options_of(scenario);
    options.force_full_repair = true;
    WizardEventQueue queue;
    run_update(options, services, queue);
    auto expected = scenario.two;
    expected["docs/old.txt"] = scenario.one["docs/old.txt"];  // a repair removes nothing
    EXPECT_EQ(scenario.installed(), expected);
}

struct Fault {
    const char* name;
    nlohmann::json release_switch;
    const char* error;  // a part of the failure text
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class WizardFault : public WizardWorker, public ::testing::WithParamInterface<Fault> {};

TEST_P(WizardFault, RefusesToApplyLeavesTheInstallationAndARetryWorks) {
    scenario.publish();
    switch_on(GetParam().release_switch);

    const std::string failure = failure_after_run();

    EXPECT_EQ(failure.rfind(
                  "更新失败。请检查网络后点击“重新尝试”，或关闭更新程序后稍后再试。\n\n错误：", 0),
              0u)
        << failure;
    EXPECT_NE(failure.find(GetParam().error), std::string::npos) << failure;
    EXPECT_EQ(scenario.installed(), scenario.one);
    EXPECT_TRUE(waited_for.empty());

    scenario.sandbox.control("POST", "releases/clear");
    WizardModel retried("0.2.75", "0.2.76");
    run(retried);
    EXPECT_EQ(retried.status(), SUCCESS_MESSAGE);
    EXPECT_EQ(scenario.installed(), scenario.two);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WizardFault,
    ::testing::Values(Fault{"WrongDigest", {{"kind", "wrong_digest"}}, "更新文件校验失败："},
                      Fault{"TruncatedFile", {{"kind", "truncate"}}, "更新文件下载失败："},
                      Fault{"StalledDownload",
                            {{"kind", "stall"}, {"delay", 30}},
                            "（2 秒内没有收到数据，连接超时）"},
                      // The route index served without an entry no longer matches its signature.
                      Fault{"TamperedRouteIndex",
                            {{"kind", "missing_route"}, {"version", "0.2.75"}},
                            "更新信息的发布签名无效，已拒绝："}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(WizardWorker, AnUnlistedRouteFailsWithTheTooOldMessageUntilItIsListedAgain) {
    scenario.publish();
    scenario.shelf.unlist_route("0.2.75");
    EXPECT_NE(failure_after_run().find("当前客户端版本过旧，无法在线升级。请到 "
                                       "https://support.example/download 下载最新版或联系客服。"),
              std::string::npos);
    EXPECT_EQ(scenario.installed(), scenario.one);

    scenario.shelf.publish_route("0.2.75", "0.2.76");
    WizardModel retried("0.2.75", "0.2.76");
    run(retried);
    EXPECT_EQ(retried.status(), SUCCESS_MESSAGE);
    EXPECT_EQ(scenario.installed(), scenario.two);
}

// A document on the update host that its publisher did not sign as it is served.
struct SignatureFault {
    const char* name;
    std::function<void(const fs::path& shelf)> spoil;
    const char* error;
};

void PrintTo(const SignatureFault& fault, std::ostream* out) { *out << fault.name; }

class WizardSignatureFault : public WizardWorker,
                             public ::testing::WithParamInterface<SignatureFault> {};

TEST_P(WizardSignatureFault, IsRefusedBeforeAnythingIsDownloaded) {
    scenario.publish();
    GetParam().spoil(scenario.dir / "shelf");

    const std::string failure = failure_after_run();

    EXPECT_NE(failure.find(GetParam().error), std::string::npos) << failure;
    EXPECT_EQ(scenario.installed(), scenario.one);
    EXPECT_TRUE(waited_for.empty());
    EXPECT_FALSE(fs::exists(scenario.staging_root / "update-0.2.76" / "readme.txt"));
}

const char* const ROUTE = "routes/0.2.75-0.2.76.json";

INSTANTIATE_TEST_SUITE_P(
    Faults, WizardSignatureFault,
    ::testing::Values(
        SignatureFault{"RouteChangedAfterSigning",
                       [](const fs::path& shelf) {
                           update::Json route = update::load_manifest(shelf / ROUTE);
                           route["normal_files"][0]["url"] = "https://elsewhere.example/evil";
                           update::save_manifest(shelf / ROUTE, route);
                       },
                       "更新信息的发布签名无效，已拒绝："},
        SignatureFault{"DeltaListWithoutSignature",
                       [](const fs::path& shelf) {
                           fs::remove(shelf / "routes/0.2.75-0.2.76/_internal/lib.json.sig");
                       },
                       "更新信息缺少发布签名，已拒绝："},
        SignatureFault{"RouteSignedByAnUntrustedKey",
                       [](const fs::path& shelf) {
                           update::write_release_signature(
                               shelf / ROUTE,
                               {test::read_file(test::data_dir() / "update_signing" /
                                                "TEST_ONLY_unknown_signing_key.pem")});
                       },
                       "更新信息的发布签名无效，已拒绝："}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(WizardWorker, ACopyFailureRollsBackAndTheStepTextsStayAsTheyWere) {
    scenario.publish();
    disk.fail_name = "readme.txt";  // after shared.so was replaced
    WizardModel model("0.2.75", "0.2.76");
    run(model);
    EXPECT_NE(model.status().find("injected copy failure"), std::string::npos);
    EXPECT_EQ(scenario.installed(), scenario.one);
    EXPECT_EQ(model.steps()[3], step_text(3, StepState::done));
    EXPECT_EQ(model.steps()[4], step_text(4, StepState::doing));
}

TEST_F(WizardWorker, AClientThatKeepsRunningFailsUntilItHasEnded) {
    scenario.publish();
    client_ends = false;
    EXPECT_NE(failure_after_run().find(CLIENT_STILL_RUNNING_MESSAGE), std::string::npos);
    EXPECT_EQ(scenario.installed(), scenario.one);

    client_ends = true;
    WizardModel retried("0.2.75", "0.2.76");
    run(retried);
    EXPECT_EQ(retried.status(), SUCCESS_MESSAGE);
    EXPECT_EQ(scenario.installed(), scenario.two);
}

}  // namespace
}  // namespace kestrova::updater
