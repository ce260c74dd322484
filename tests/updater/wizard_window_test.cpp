// The wizard's window on Qt's offscreen platform, updating from the sandbox: it starts by itself,
// ignores a close request while it runs, and offers the retry after a failure.
#include "updater/update_wizard_window.h"

#include <atomic>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "update_scenario.h"
#include "wizard_qt_support.h"

namespace kestrova::updater {
namespace {

using namespace std::chrono_literals;
using testing::UpdateScenario;

QStringList label_texts(const QWidget& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

class WizardWindow : public ::testing::Test {
  protected:
    UpdateScenario scenario;
    std::atomic<bool> client_gone{false};
    WizardServices services;

    void SetUp() override {
        testing::application();
        services.timeouts.download = 5s;
        // The client "exits" when the test says so: until then the update is running.
        services.wait_for_exit = [this](std::int64_t, std::chrono::milliseconds) {
            while (!client_gone) std::this_thread::sleep_for(10ms);
            return true;
        };
    }
};

TEST_F(WizardWindow, RunsByItselfAndClosesOnlyOnceItHasEnded) {
    scenario.publish();
    UpdateWizardWindow window(testing::options_of(scenario), services);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrova客户端更新"));
    EXPECT_EQ(window.size(), QSize(560, 360));
    EXPECT_TRUE(label_texts(window).contains(QStringLiteral("正在更新Kestrova客户端")));
    EXPECT_TRUE(
        label_texts(window).contains(QStringLiteral("当前版本：0.2.75    最新版本：0.2.76")));

    ASSERT_TRUE(
        testing::run_until([&] { return window.model().status() == "正在等待客户端退出..."; }));
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.retry_button()->isEnabled());
    EXPECT_FALSE(window.close_button()->isEnabled());

    client_gone = true;
    ASSERT_TRUE(testing::run_until([&] { return !window.model().running(); }));
    EXPECT_EQ(window.model().status(), SUCCESS_MESSAGE);
    EXPECT_EQ(window.findChild<QProgressBar*>()->value(), 100);
    EXPECT_TRUE(label_texts(window).contains(QStringLiteral("6. 更新完成：完成")));
    EXPECT_FALSE(window.retry_button()->isEnabled());
    EXPECT_TRUE(window.close_button()->isEnabled());
    EXPECT_EQ(scenario.installed(), scenario.two);
    window.close_button()->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WizardWindow, AFailureOffersTheRetryWhichStartsOver) {
    scenario.publish();
    client_gone = true;
    scenario.sandbox.control("POST", "releases/switch", {{"kind", "wrong_digest"}, {"times", 1}});
    UpdateWizardWindow window(testing::options_of(scenario), services);
    window.show();

    ASSERT_TRUE(testing::run_until([&] { return window.retry_button()->isEnabled(); }));
    EXPECT_NE(window.model().status().find("更新文件校验失败"), std::string::npos);
    EXPECT_TRUE(window.close_button()->isEnabled());
    EXPECT_EQ(scenario.installed(), scenario.one);

    window.retry_button()->click();
    ASSERT_TRUE(testing::run_until([&] { return window.model().status() == SUCCESS_MESSAGE; }));
    EXPECT_EQ(scenario.installed(), scenario.two);
}

}  // namespace
}  // namespace kestrova::updater
