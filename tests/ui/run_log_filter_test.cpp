/*
 * Checks which run-log lines reach the merchant's screen, and in what wording, by passing raw
 * lines through merchant_run_log_line.
 */
#include "ui/logic/run_log_filter.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

TEST(RunLogFilter, TechnicalDetailStaysOffTheScreen) {
    // Each pair is a raw line and what is shown of it; nullopt means that the line is left out
    // altogether. Selectors are cut off together with the text after them, so "点击
    // //button[@id='submit'] 失败" keeps only "点击". An address alone does not hide a line, as the
    // last case shows.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"浏览器检测：调试端口 9222 已就绪。", std::nullopt},
        {"浏览器检测：已连接税局标签页 title=蓝字发票开具 url=http://127.0.0.1:40124/x",
         std::nullopt},
        {"[安徽测试] 页面诊断：title=电子税务局 url=https://etax.example/", std::nullopt},
        {"[安徽测试] [download] isolated staging directory: /data/fapiao_pdf/.download_inbox",
         std::nullopt},
        {"[安徽测试] [download] invoice PDF download failed: timeout", std::nullopt},
        {"✅ 找到目标：xpath //div[contains(@class,'t-dialog')]//span[text()='确定']", "✅ 找到目标"},
        {"[安徽测试] 开票失败: 页面上未找到元素：css div.t-input__wrap[maxlength=\"20\"] input",
         "[安徽测试] 开票失败: 页面上未找到元素"},
        {"[安徽测试] 等待失败：attribute placeholder=\"请输入\"", "[安徽测试] 等待失败"},
        {"[安徽测试] 点击 //button[@id='submit'] 失败", "[安徽测试] 点击"},
        {"[安徽测试] 开票失败: Protocol error (Target.getTargetInfo): Target closed",
         "[安徽测试] 开票失败: 与税局浏览器的连接已断开，请重新打开浏览器"},
        {"✍️ 检查/输入纳税人识别号：91340100MA2N0XXXXA",
         "✍️ 检查/输入纳税人识别号：91340100MA2N0XXXXA"},
        {"自动开票完成，共处理 3 个任务", "自动开票完成，共处理 3 个任务"},
        {"已打开 https://etax.example/ 的税局页面", "已打开 https://etax.example/ 的税局页面"},
    };
    for (const auto& [line, shown] : cases) {
        // The optional is compared as a whole, so a dropped line and an empty one are different
        // results.
        EXPECT_EQ(merchant_run_log_line(line), shown) << line;
    }
}

}  // namespace
}  // namespace kestrova::ui
