#include <gtest/gtest.h>

#include "api/http_exchange.h"
#include "api/merchant_client_api.h"
#include "api_error_capture.h"
#include "core/text.h"
#include "support/child_process.h"
#include "support/service_sandbox.h"

namespace kestrova::api {
namespace {

using nlohmann::json;
using test::has_header;
using test::header_value;
using testing_support::error_of;

constexpr const char* TOKEN = "secret-device-token-7f3a";

class TransportTest : public ::testing::Test {
  protected:
    MerchantClientApi api(int timeout = 30) const {
        return {.base_url = sandbox.http_url() + "/",
                .device_id = "dev-1",
                .device_token = TOKEN,
                .client_version = "0.2.75",
                .timeout = timeout};
    }

    test::ServiceSandbox sandbox;
};

TEST_F(TransportTest, LatestVersionIsAGetWithJsonTypeAndNoBodyAnsweredUnchanged) {
    const json release = {
        {"latest_version", "0.3.0"}, {"force_update", true}, {"extra", {{"nested", 1}}}};
    sandbox.control("POST", "latest_version", release);

    EXPECT_EQ(api().latest_version(), release);

    const auto logged = sandbox.single_request();
    EXPECT_EQ(logged["method"], "GET");
    EXPECT_EQ(logged["path"], "/updates/latest.json");
    EXPECT_EQ(logged["query"], "");
    EXPECT_EQ(logged["body"], "");
    EXPECT_EQ(header_value(logged, "Content-Type"), "application/json");
    EXPECT_EQ(header_value(logged, "X-Client-Version"), "0.2.75");
    EXPECT_EQ(header_value(logged, "X-Device-ID"), "dev-1");
    EXPECT_EQ(header_value(logged, "X-Device-Token"), TOKEN);
    EXPECT_FALSE(has_header(logged, "Content-Length"));
}

TEST_F(TransportTest, HalfADevicePairSendsNeitherHeader) {
    MerchantClientApi client{.base_url = sandbox.http_url(), .device_id = "dev-1"};
    client.latest_version();
    const auto logged = sandbox.single_request();
    EXPECT_FALSE(has_header(logged, "X-Device-ID"));
    EXPECT_FALSE(has_header(logged, "X-Device-Token"));
    EXPECT_FALSE(has_header(logged, "X-Client-Version"));
}

TEST_F(TransportTest, PostBodyIsUtf8JsonWithChineseWrittenAsItself) {
    sandbox.add_fault({{"kind", "raw"}, {"path", "/echo/"}, {"body", "{\"ok\": true}"}});
    nlohmann::ordered_json payload = {
        {"username", "张三"}, {"password", "p@ss"}, {"version", "0.2.75"}};
    EXPECT_EQ(api()._request("POST", "/echo/", payload), json({{"ok", true}}));

    const auto logged = sandbox.single_request();
    EXPECT_EQ(logged["method"], "POST");
    EXPECT_EQ(logged["body"],
              "{\"username\":\"张三\",\"password\":\"p@ss\",\"version\":\"0.2.75\"}");
    EXPECT_EQ(header_value(logged, "Content-Type"), "application/json");
    EXPECT_FALSE(has_header(logged, "Expect"));
}

TEST_F(TransportTest, EmptyPayloadIsStillABody) {
    sandbox.add_fault({{"kind", "raw"}, {"path", "/echo/"}, {"body", "{}"}});
    api()._request("POST", "/echo/", nlohmann::ordered_json::object());
    EXPECT_EQ(sandbox.single_request()["body"], "{}");
}

struct ErrorCase {
    const char* name;
    json fault;
    std::string expected;
};

TEST_F(TransportTest, ErrorRepliesBecomeTheirMessage) {
    const std::string page_404 = "<html><body>找不到页面</body></html>";
    const ErrorCase cases[] = {
        {"html 500 page", {{"kind", "html_error"}}, SERVER_INTERNAL_ERROR_MESSAGE},
        {"html 503 page", {{"kind", "html_error"}, {"status", 503}}, SERVER_INTERNAL_ERROR_MESSAGE},
        {"html 404 page shown as text",
         {{"kind", "html_error"}, {"status", 404}, {"body", page_404}},
         page_404},
        {"json message",
         {{"kind", "json_error"}, {"json", {{"message", "该申请当前状态不能保存"}}}},
         "该申请当前状态不能保存"},
        {"empty message falls to error",
         {{"kind", "json_error"},
          {"status", 403},
          {"json", {{"message", ""}, {"error", "无权操作"}}}},
         "无权操作"},
        {"both empty gives the body",
         {{"kind", "raw"}, {"status", 400}, {"body", "{\"message\": \"\", \"error\": \"\"}"}},
         "{\"message\": \"\", \"error\": \"\"}"},
        {"json array body", {{"kind", "raw"}, {"status", 400}, {"body", "[1, 2]"}}, "[1, 2]"},
        {"plain text 502",
         {{"kind", "raw"}, {"status", 502}, {"body", "Bad Gateway"}},
         "Bad Gateway"},
        {"invalid utf-8 replaced",
         {{"kind", "raw"}, {"status", 400}, {"body_base64", "/+Wdjw=="}},
         "\xEF\xBF\xBD坏"},
        {"empty error body", {{"kind", "raw"}, {"status", 401}, {"body", ""}}, ""},
    };
    for (const auto& c : cases) {
        sandbox.control("POST", "faults/clear");
        json fault = c.fault;
        fault["path"] = "/updates/latest.json";
        sandbox.add_fault(fault);
        const std::string message = error_of([&] { api().latest_version(); });
        EXPECT_EQ(message, c.expected) << c.name;
        EXPECT_FALSE(core::contains(message, TOKEN)) << c.name;
    }
}

TEST_F(TransportTest, SuccessRepliesThatAreNoObjectAreErrors) {
    const char* bodies[] = {"", "not json", "[1, 2, 3]", "\"text\"", "{\"cut\": "};
    for (const char* body : bodies) {
        sandbox.control("POST", "faults/clear");
        sandbox.add_fault({{"kind", "raw"}, {"path", "/updates/latest.json"}, {"body", body}});
        const std::string message = error_of([&] { api().latest_version(); });
        EXPECT_FALSE(message.empty()) << body;
        EXPECT_FALSE(core::contains(message, "网络连接失败")) << body;
    }
}

TEST_F(TransportTest, NetworkFailuresCarryTheNetworkPrefix) {
    sandbox.add_fault({{"kind", "close"}, {"path", "/updates/latest.json"}});
    const std::string closed = error_of([&] { api().latest_version(); });
    EXPECT_TRUE(closed.starts_with(NETWORK_FAILURE_PREFIX)) << closed;
    EXPECT_EQ(client_visible_api_error_message(closed), SERVER_NO_RESPONSE_MESSAGE);

    MerchantClientApi refused{
        .base_url = "http://127.0.0.1:" + std::to_string(test::free_local_port()),
        .device_id = "d",
        .device_token = TOKEN};
    const std::string message = error_of([&] { refused.latest_version(); });
    EXPECT_TRUE(message.starts_with(NETWORK_FAILURE_PREFIX)) << message;
    EXPECT_FALSE(core::contains(message, TOKEN));
}

TEST_F(TransportTest, ASlowReplyTimesOut) {
    sandbox.add_fault({{"kind", "slow"}, {"path", "/updates/latest.json"}, {"delay", 4}});
    const std::string message = error_of([&] { api(1).latest_version(); });
    EXPECT_TRUE(message.starts_with(NETWORK_FAILURE_PREFIX)) << message;
}

TEST_F(TransportTest, AReplyThatStallsMidBodyTimesOut) {
    sandbox.add_fault({{"kind", "stall_body"}, {"path", "/updates/latest.json"}, {"delay", 4}});
    const std::string message = error_of([&] { api(1).latest_version(); });
    EXPECT_TRUE(message.starts_with(NETWORK_FAILURE_PREFIX)) << message;
}

TEST_F(TransportTest, RepliesOverTheSizeBoundAreRefused) {
    for (const bool send_length : {true, false}) {
        sandbox.control("POST", "faults/clear");
        sandbox.add_fault({{"kind", "huge"},
                           {"path", "/updates/latest.json"},
                           {"size", MAX_REPLY_BYTES + 1},
                           {"send_length", send_length}});
        const std::string message = error_of([&] { api().latest_version(); });
        EXPECT_TRUE(message.starts_with(NETWORK_FAILURE_PREFIX)) << message;
    }
}

TEST_F(TransportTest, DownloadReturnsRawBytesWithoutContentType) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff", 17);
    sandbox.add_fault({{"kind", "raw"},
                       {"path", "/api/client/qrcodes/q1/download/"},
                       {"body_base64", "iVBORw0KGgoAAAANSUhEUv8="},
                       {"content_type", "image/png"}});
    EXPECT_EQ(api()._download("/api/client/qrcodes/q1/download/"), png);
    const auto logged = sandbox.single_request();
    EXPECT_FALSE(has_header(logged, "Content-Type"));
    EXPECT_EQ(header_value(logged, "X-Device-Token"), TOKEN);
    EXPECT_EQ(header_value(logged, "X-Client-Version"), "0.2.75");
}

TEST_F(TransportTest, DownloadErrorsKeepStatusAndBodyWithoutPageReplacement) {
    sandbox.add_fault({{"kind", "html_error"},
                       {"path", "/api/client/qrcodes/q1/download/"},
                       {"body", "<html>x</html>"}});
    EXPECT_EQ(error_of([&] { api()._download("/api/client/qrcodes/q1/download/"); }),
              "HTTP 500: <html>x</html>");
}

// Service calls stay on the host they were sent to; only a public download may follow a redirect.
TEST_F(TransportTest, OnlyRequestsThatAskForItFollowARedirect) {
    const std::string target = sandbox.http_url() + "/updates/latest.json";
    sandbox.add_fault({{"kind", "redirect"}, {"path", "/moved/"}, {"location", target}});
    EXPECT_THROW(api()._request("GET", "/moved/"), MerchantClientApiError);
    EXPECT_EQ(sandbox.requests().size(), 1u);  // the redirect was not followed

    HttpRequest download;
    download.method = "GET";
    download.url = sandbox.http_url() + "/moved/";
    download.follow_redirects = true;
    const HttpReply reply = perform_http_exchange(download);
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(json::parse(reply.body).is_object());
}

}  // namespace
}  // namespace kestrova::api
