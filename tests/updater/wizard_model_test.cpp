// What the wizard's window shows as the worker's events arrive, without a display.
#include "updater/wizard_model.h"

#include <gtest/gtest.h>

namespace kestrova::updater {
namespace {

TEST(StepText, NumberNameAndStateWord) {
    EXPECT_EQ(step_text(0, StepState::none), "1. 获取更新信息");
    EXPECT_EQ(step_text(1, StepState::doing), "2. 下载更新文件：进行中");
    EXPECT_EQ(step_text(4, StepState::done), "5. 替换程序文件：完成");
    EXPECT_EQ(step_text(5, StepState::pending), "6. 更新完成：等待");
}

TEST(WizardModel, StartsWithItsOpeningTextsAndTheVersions) {
    const WizardModel model("0.2.75", "latest");
    EXPECT_EQ(model.status(), "准备更新...");
    EXPECT_EQ(model.detail(), "");
    EXPECT_EQ(model.progress(), 0);
    EXPECT_EQ(model.steps()[2], "3. 校验文件完整性");
    EXPECT_EQ(model.version_line(), "当前版本：0.2.75    最新版本：latest");
    EXPECT_EQ(WizardModel("", "").version_line(), "当前版本：-    最新版本：-");
    EXPECT_TRUE(model.may_close());
}

TEST(WizardModel, ARunDisablesBothButtonsAndCannotBeStartedTwice) {
    WizardModel model("0.2.75", "0.2.76");
    ASSERT_TRUE(model.start());
    EXPECT_EQ(model.status(), "正在开始更新...");
    EXPECT_FALSE(model.retry_enabled());
    EXPECT_FALSE(model.close_enabled());
    EXPECT_FALSE(model.may_close());
    EXPECT_FALSE(model.start());
}

TEST(WizardModel, EventsChangeTheirPartAndTheEndEnablesTheButtons) {
    WizardModel model("0.2.75", "0.2.76");
    model.start();
    model.apply({WizardEventKind::status, "正在下载更新文件 1/4...", 23, 0});
    model.apply({WizardEventKind::status, "still at the same progress", std::nullopt, 0});
    model.apply({WizardEventKind::detail, "lib/a.dll", {}, 0});
    model.apply({WizardEventKind::step, step_text(1, StepState::doing), {}, 1});
    EXPECT_EQ(model.progress(), 23);
    EXPECT_EQ(model.detail(), "lib/a.dll");
    EXPECT_EQ(model.steps()[1], "2. 下载更新文件：进行中");

    model.apply({WizardEventKind::failure, "更新失败。", {}, 0});
    EXPECT_FALSE(model.running());
    EXPECT_TRUE(model.retry_enabled());
    EXPECT_TRUE(model.close_enabled());
    EXPECT_EQ(model.steps()[1], "2. 下载更新文件：进行中");  // as it was at the failure

    ASSERT_TRUE(model.start());  // a retry starts over
    EXPECT_EQ(model.steps()[1], "2. 下载更新文件");
    EXPECT_EQ(model.progress(), 0);
    model.apply({WizardEventKind::success, std::string(SUCCESS_MESSAGE), {}, 0});
    EXPECT_EQ(model.progress(), 100);
    EXPECT_FALSE(model.retry_enabled());
    EXPECT_TRUE(model.close_enabled());
}

TEST(WizardEventQueue, HandsEventsOverInOrder) {
    WizardEventQueue queue;
    queue.post({WizardEventKind::status, "a", 1, 0});
    queue.post({WizardEventKind::detail, "b", {}, 0});
    const auto events = queue.take_all();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "a");
    EXPECT_EQ(events[1].text, "b");
    EXPECT_TRUE(queue.take_all().empty());
}

}  // namespace
}  // namespace kestrova::updater
