#include "api/api_error.h"

#include <gtest/gtest.h>

#include "api/merchant_client_api.h"

namespace kestrova::api {
namespace {

TEST(ClientVisibleApiErrorMessage, NetworkLikeTextsBecomeTheNoResponseMessage) {
    const char* cases[] = {
        "",
        "   \n",
        "network timeout",
        "网络连接失败: Couldn't connect to server",
        "<urlopen error [Errno 111] Connection refused>",
        "The read operation TIMED OUT",
        "Connection reset by peer",
        "connection aborted",
        "Temporary failure in name resolution",
        "远程主机强迫关闭了一个现有的连接",
        "请求超时",
    };
    for (const char* text : cases) {
        EXPECT_EQ(client_visible_api_error_message(text), SERVER_NO_RESPONSE_MESSAGE) << text;
    }
}

TEST(ClientVisibleApiErrorMessage, ServiceMessagesPassWordForWordTrimmed) {
    EXPECT_EQ(client_visible_api_error_message("该申请当前状态不能保存"), "该申请当前状态不能保存");
    EXPECT_EQ(client_visible_api_error_message("  金额不能为空\n"), "金额不能为空");
    EXPECT_EQ(client_visible_api_error_message(SERVER_INTERNAL_ERROR_MESSAGE),
              SERVER_INTERNAL_ERROR_MESSAGE);
}

// A service text of any length is cut at a character boundary before it can be shown or logged;
// the kind is still told from the whole text.
TEST(MerchantClientApiError, TextsAreCutAtACharacterBoundary) {
    const std::string short_text(MAX_ERROR_TEXT_CHARS, 'a');
    EXPECT_EQ(MerchantClientApiError(ApiErrorKind::service_refusal, short_text).what(), short_text);

    std::string chinese;
    for (int i = 0; i < 200000; ++i) chinese += "错";
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"ascii", std::string(1000000, 'x'), std::string(MAX_ERROR_TEXT_CHARS, 'x') + "…"},
        {"three-byte characters", chinese, chinese.substr(0, 3 * MAX_ERROR_TEXT_CHARS) + "…"},
        {"broken utf-8", std::string(MAX_ERROR_TEXT_CHARS - 1, 'x') + "\xE9\x94" + "tail",
         std::string(MAX_ERROR_TEXT_CHARS - 1, 'x') + "\xEF\xBF\xBD…"},
    };
    for (const auto& c : cases) {
        const MerchantClientApiError error(ApiErrorKind::service_refusal, c.text, 400);
        EXPECT_EQ(error.what(), c.expected) << c.name;
    }
    const MerchantClientApiError late_marker(std::string(5000, 'x') + "password_changed");
    EXPECT_EQ(late_marker.kind(), ApiErrorKind::password_changed);
    EXPECT_EQ(std::string(late_marker.what()).size(),
              MAX_ERROR_TEXT_CHARS + std::string("…").size());
}

TEST(IsPasswordChangedError, RecognisesBothMarkers) {
    EXPECT_TRUE(is_password_changed_error("账号密码已修改，请重新登录。"));
    EXPECT_TRUE(is_password_changed_error("error: password_changed"));
    EXPECT_FALSE(is_password_changed_error("密码错误"));
    EXPECT_FALSE(is_password_changed_error(""));
}

// An error made from a text alone (a failure described elsewhere) is classified by it, so such
// errors still meet the kind-based checks.
TEST(MerchantClientApiError, ATextAloneTellsItsKind) {
    EXPECT_EQ(MerchantClientApiError("网络连接失败: refused").kind(), ApiErrorKind::network);
    EXPECT_EQ(MerchantClientApiError("账号密码已修改，请重新登录。").kind(),
              ApiErrorKind::password_changed);
    EXPECT_EQ(MerchantClientApiError("金额不能为空").kind(), ApiErrorKind::service_refusal);
    const MerchantClientApiError cancelled(ApiErrorKind::cancelled, "网络连接失败: cancelled");
    EXPECT_EQ(client_visible_api_error_message(cancelled), SERVER_NO_RESPONSE_MESSAGE);
    const MerchantClientApiError refusal(ApiErrorKind::service_refusal, " 金额不能为空 ", 400);
    EXPECT_EQ(client_visible_api_error_message(refusal), "金额不能为空");
    EXPECT_EQ(refusal.http_status(), 400);
}

TEST(MerchantClientApiUrl, TrailingSlashesOfTheRootAreDropped) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.example.cn", "https://api.example.cn/api/client/qrcodes/"},
        {"https://api.example.cn/", "https://api.example.cn/api/client/qrcodes/"},
        {"https://api.example.cn///", "https://api.example.cn/api/client/qrcodes/"},
        {"https://api.example.cn/prefix/", "https://api.example.cn/prefix/api/client/qrcodes/"},
    };
    for (const auto& [root, expected] : cases) {
        EXPECT_EQ(MerchantClientApi{.base_url = root}._url("/api/client/qrcodes/"), expected)
            << root;
    }
}

TEST(MerchantClientApiHeaders, DeviceHeadersOnlyAsAPair) {
    struct Case {
        MerchantClientApi api;
        const char* content_type;
        HeaderList expected;
    };
    const Case cases[] = {
        {{.base_url = "x", .device_id = "d1"}, "", {}},
        {{.base_url = "x", .device_token = "t1"},
         "application/json",
         {{"Content-Type", "application/json"}}},
        {{.base_url = "x", .device_id = "d1", .device_token = "t1", .client_version = "0.2.75"},
         "application/json",
         {{"Content-Type", "application/json"},
          {"X-Client-Version", "0.2.75"},
          {"X-Device-ID", "d1"},
          {"X-Device-Token", "t1"}}},
        {{.base_url = "x", .client_version = "1.0"}, "", {{"X-Client-Version", "1.0"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.api._headers(c.content_type), c.expected);
}

}  // namespace
}  // namespace kestrova::api
