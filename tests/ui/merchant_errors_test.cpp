#include "ui/logic/merchant_errors.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

TEST(MerchantErrors, TechnicalFailuresAreShownInChineseByKind) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"刷新失败: 网络连接失败: Operation timed out: no data for 30 seconds",
         "刷新失败: 网络连接失败: 连接超时，请稍后重试"},
        {"网络连接失败: Could not resolve host: api.example.invalid",
         "网络连接失败: 无法解析服务器地址，请检查网络连接"},
        {"网络连接失败: Failed to connect to 127.0.0.1 port 40123 after 0 ms: Couldn't connect "
         "to server",
         "网络连接失败: 无法连接服务器，请检查网络或稍后重试"},
        {"[安徽测试] 开票失败: Protocol error (Target.getTargetInfo): Target closed",
         "[安徽测试] 开票失败: 与税局浏览器的连接已断开，请重新打开浏览器"},
        {"Protocol error (Runtime.evaluate): Cannot find context", "与税局浏览器通信失败，请重试"},
        {"检测失败：Login denied", "检测失败：邮箱登录失败，请检查邮箱地址和授权码"},
        {"网络连接失败: SSL certificate problem: unable to get local issuer certificate",
         "网络连接失败: 安全连接失败，请检查电脑时间和网络"},
        {"下载失败 HTTP 500: <!DOCTYPE html>\n<HTML><head><title>500 Internal Server "
         "Error</title></head><body><h1>Internal Server Error</h1></body></HTML>",
         "下载失败 HTTP 500: 服务器返回了错误页面，请稍后重试"},
        {"<html><body>502 Bad Gateway</body></html>", "服务器返回了错误页面，请稍后重试"},
    };
    for (const auto& [technical, shown] : cases) {
        const MerchantMessage message = merchant_message(technical);
        EXPECT_EQ(message.text, shown) << technical;
        EXPECT_EQ(message.detail, technical) << "the details keep the technical text";
    }
}

TEST(MerchantErrors, TheSystemsOwnTextsPassUnchanged) {
    for (const std::string text :
         {"订单信息成功同步到服务器。", "纳税人识别号格式不正确",
          "SMTP端口应为 1 到 65535 之间的整数", "HTTP 404: {\"error\": \"二维码不存在\"}",
          "服务器未响应,请稍后重试", ""}) {
        const MerchantMessage message = merchant_message(text);
        EXPECT_EQ(message.text, text);
        EXPECT_EQ(message.detail, "") << text;
    }
}

}  // namespace
}  // namespace kestrova::ui
