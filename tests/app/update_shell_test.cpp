#include "app/update_shell.h"

#include <gtest/gtest.h>

#include "core/version.h"
#include "recording_feedback.h"

namespace kestrova::app {
namespace {

class UpdateShell : public ::testing::Test {
  protected:
    std::vector<std::string> events;
    test::RecordingFeedback feedback{events};
    std::vector<std::string> opened;
    std::optional<UpdateWizardRequest> wizard_request;
    core::UpdateDecision decision;

    UpdateShell() {
        decision.available = true;
        decision.latest_version = "9.9.9";
        decision.manifest_url = "https://u/m.json";
        decision.routes_url = "https://u/r.json";
        decision.full_manifest_url = "https://u/full.json";
        decision.download_url = "https://d/setup.exe";
        decision.support_url = "https://support.test/";
    }

    UpdateShellDependencies dependencies(bool packaged, bool wizard_fails) {
        UpdateShellDependencies d;
        d.build = BuildFacts{packaged, "/src", "/opt/kestrova"};
        d.open_url = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        d.start_update_wizard = [this, wizard_fails](const UpdateWizardRequest& request) {
            wizard_request = request;
            request.progress("正在下载更新文件...");
            if (wizard_fails) throw std::runtime_error("更新清单下载失败");
        };
        return d;
    }
};

TEST_F(UpdateShell, PackagedBuildStartsTheWizardWithTheDecision) {
    start_update_from_shell(decision, "/data", feedback, dependencies(true, false));
    ASSERT_TRUE(wizard_request.has_value());
    EXPECT_EQ(wizard_request->staging_root, std::filesystem::path("/data/updates"));
    EXPECT_EQ(wizard_request->install_dir, std::filesystem::path("/opt/kestrova"));
    EXPECT_EQ(wizard_request->current_version, std::string(core::VERSION));
    EXPECT_EQ(wizard_request->target_version, "9.9.9");
    EXPECT_EQ(wizard_request->full_manifest_url, "https://u/full.json");
    EXPECT_EQ(events, (std::vector<std::string>{"status 正在下载更新文件..."}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdateShell, WizardFailureWarnsThenOpensTheDownloadPage) {
    start_update_from_shell(decision, "/data", feedback, dependencies(true, true));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1],
              "error 启动更新程序失败: 更新清单下载失败\n\n将打开完整安装包下载地址。\n\n" +
                  force_update_support_text());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://d/setup.exe"}));
}

TEST_F(UpdateShell, DevelopmentBuildNeverStartsTheWizard) {
    decision.download_url = " ";
    start_update_from_shell(decision, "/data", feedback, dependencies(false, false));
    EXPECT_FALSE(wizard_request.has_value());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://support.test/"}));
}

TEST_F(UpdateShell, WithoutAnyAddressTheSupportSiteOpens) {
    decision = core::UpdateDecision{};
    start_update_from_shell(decision, "/data", feedback, dependencies(true, false));
    EXPECT_FALSE(wizard_request.has_value());  // no manifest: no wizard
    EXPECT_EQ(opened, (std::vector<std::string>{"https://support.kestrova.cn/"}));
}

TEST_F(UpdateShell, PackagedBuildWithoutAWizardFallsBackToTheDownloadPage) {
    auto d = dependencies(true, false);
    d.start_update_wizard = nullptr;
    start_update_from_shell(decision, "/data", feedback, d);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].starts_with("error 启动更新程序失败: "));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://d/setup.exe"}));
}

}  // namespace
}  // namespace kestrova::app
