#include "app/startup_feedback.h"

#include <string>

#include <gtest/gtest.h>

#include "core/version.h"

namespace kestrova::app {
namespace {

const std::string CURRENT{core::VERSION};

TEST(StartupTexts, QuestionsCarryBothVersionsAndTheSupportLine) {
    core::UpdateDecision decision;
    decision.latest_version = "9.9.9";
    EXPECT_EQ(optional_update_question(decision),
              "发现新版本 9.9.9。\n\n当前版本：" + CURRENT + "\n最新版本：9.9.9\n\n是否立即更新？");
    decision.message = "请更新";
    EXPECT_EQ(required_update_question(decision),
              "请更新\n\n当前版本：" + CURRENT +
                  "\n最新版本：9.9.9\n\n当前客户端必须更新后才能继续使用。\n\n"
                  "若更新失败或需要协助，请到 support.kestrova.cn 联系客服，我们会提供帮助。");
    decision = core::UpdateDecision{};
    EXPECT_EQ(optional_update_question(decision), "发现新版本 最新版本。\n\n当前版本：" + CURRENT +
                                                      "\n最新版本：最新版本\n\n是否立即更新？");
}

}  // namespace
}  // namespace kestrova::app
