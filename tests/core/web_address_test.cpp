#include "core/web_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::core {
namespace {

TEST(WebAddress, PlainWebAddressesAreAccepted) {
    const std::vector<std::string> accepted = {
        "https://etax.anhui.chinatax.gov.cn",
        "https://dppt.shanghai.chinatax.gov.cn:8443/blue-invoice-makeout?x=1#top",
        "HTTPS://Etax.Example.cn/",
        "https://税务.中国/开票",
        "http://127.0.0.1:8765/invoice-makeout",
        "http://localhost/",
        "https://192.168.1.10",
    };
    for (const auto& address : accepted) {
        EXPECT_EQ(web_address_refusal(address), std::nullopt) << address;
    }
}

TEST(WebAddress, AnythingElseIsRefusedWithAReason) {
    struct Case {
        std::string address;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", "网址为空"},
        {"--renderer-cmd-prefix=/bin/sh -c id", "网址含有空格或控制字符"},
        {"--renderer-cmd-prefix=/tmp/x", "网址必须以 https:// 开头"},
        {"--user-data-dir=/tmp https://etax.cn", "网址含有空格或控制字符"},
        {" https://etax.cn", "网址含有空格或控制字符"},
        {"https://etax.cn\n--no-sandbox", "网址含有空格或控制字符"},
        {"file:///etc/passwd", "网址必须以 https:// 开头"},
        {"javascript:alert(1)", "网址必须以 https:// 开头"},
        {"chrome://settings", "网址必须以 https:// 开头"},
        {"http://etax.anhui.chinatax.gov.cn", "网址必须以 https:// 开头"},
        {"http://127.0.0.1.evil.cn/", "网址必须以 https:// 开头"},
        {"https://", "网址缺少主机名"},
        {"https:///path", "网址缺少主机名"},
        {"https://:443/", "网址缺少主机名"},
        {"https://user:secret@etax.cn/", "网址不能包含用户名或密码"},
        {"https://etax.cn@evil.cn/", "网址不能包含用户名或密码"},
        {"https://et_ax.cn/", "网址的主机名无效"},
        {"https://-etax.cn/", "网址的主机名无效"},
        {"https://etax.cn:0/", "网址的端口无效"},
        {"https://etax.cn:65536/", "网址的端口无效"},
        {"https://etax.cn:80a/", "网址的端口无效"},
        {"https://etax.cn:/", "网址的端口无效"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(web_address_refusal(c.address), c.reason) << c.address;
        EXPECT_FALSE(is_acceptable_web_address(c.address)) << c.address;
    }
}

TEST(WebAddress, QuotedFormIsShortAndOnOneLine) {
    EXPECT_EQ(quoted_web_address("https://a.cn/\nx"), "https://a.cn/?x");
    const auto quoted = quoted_web_address("https://a.cn/" + std::string(500, 'x'));
    EXPECT_EQ(quoted.size(), 123U);
    EXPECT_TRUE(quoted.ends_with("..."));
}

}  // namespace
}  // namespace kestrova::core
