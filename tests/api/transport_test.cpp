#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>

#include "api/merchant_client_api.h"
#include "api/reply_limits.h"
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

// The time-out bounds the whole call, not only the gaps: a reply that drips one byte a second,
// and a chunked one that never ends, both fail at the time-out (they used to run for ever, and the
// start-up version check with them).
TEST_F(TransportTest, EveryCallEndsAtItsTimeOutHoweverTheReplyTrickles) {
    const json shapes[] = {
        {{"kind", "drip"}, {"body", R"({"latest_version": "9.9.9", "padding": "xxxxxxxx"})"}},
        {{"kind", "endless"}, {"interval", 0.2}},
    };
    for (const json& shape : shapes) {
        SCOPED_TRACE(shape.dump());
        sandbox.control("POST", "faults/clear");
        json fault = shape;
        fault["path"] = "/updates/latest.json";
        sandbox.add_fault(fault);
        try {
            api(2).latest_version();
            ADD_FAILURE() << "no time-out";
        } catch (const MerchantClientApiError& error) {
            EXPECT_EQ(error.kind(), ApiErrorKind::timeout) << error.what();
            EXPECT_TRUE(std::string(error.what()).starts_with(NETWORK_FAILURE_PREFIX));
            EXPECT_EQ(client_visible_api_error_message(error), SERVER_NO_RESPONSE_MESSAGE);
        }
    }
}

// A stop request ends a call at once, the long poll included, instead of at its time-out.
TEST_F(TransportTest, AStopRequestEndsACallAtOnce) {
    sandbox.add_fault(
        {{"kind", "slow"}, {"path", "/api/client/notifications/wait/"}, {"delay", 60}});
    std::stop_source stop;
    MerchantClientApi client = api(120);
    client.stop = stop.get_token();
    auto poll = std::async(std::launch::async, [&] {
        try {
            client.wait_notifications();
        } catch (const MerchantClientApiError& error) {
            return error.kind();
        }
        return ApiErrorKind::service_refusal;
    });
    // Wait until the call is on the wire, then stop it.
    for (int i = 0; i < 2000 && sandbox.requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.request_stop();
    ASSERT_EQ(poll.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(poll.get(), ApiErrorKind::cancelled);
    // A client whose stop was requested before sends nothing.
    sandbox.control("POST", "requests/clear");
    EXPECT_THROW(client.latest_version(), MerchantClientApiError);
    EXPECT_TRUE(sandbox.requests().empty());
}

// 24 KB of nested lists as an error message, as a task, as a request and as the release answer:
// refused with the malformed-reply text instead of exhausting the stack of a recursive reader.
TEST_F(TransportTest, RepliesNestedTooDeepAreRefusedAsMalformed) {
    const std::string deep = std::string(12 * 1024, '[') + std::string(12 * 1024, ']');
    const struct {
        const char* name;
        int status;
        std::string body;
        const char* path;
        std::function<void(const MerchantClientApi&)> call;
    } cases[] = {
        {"400 message", 400, deep, "/updates/latest.json",
         [](const MerchantClientApi& a) { a.latest_version(); }},
        {"400 message member", 400, R"({"message": )" + deep + "}", "/updates/latest.json",
         [](const MerchantClientApi& a) { a.latest_version(); }},
        {"latest version", 200, R"({"latest_version": )" + deep + "}", "/updates/latest.json",
         [](const MerchantClientApi& a) { a.latest_version(); }},
        {"task", 200, R"({"tasks": [{"task_id": "t1", "note": )" + deep + "}]}",
         "/api/client/tasks/pull/", [](const MerchantClientApi& a) { a.pull_waiting_tasks(); }},
        {"request", 200, R"({"requests": [{"id": "r1", "buyer": )" + deep + "}]}",
         "/api/client/requests/pending/", [](const MerchantClientApi& a) { a.pending_requests(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.control("POST", "faults/clear");
        sandbox.add_fault(
            {{"kind", "raw"}, {"path", c.path}, {"status", c.status}, {"body", c.body}});
        try {
            c.call(api());
            ADD_FAILURE() << "accepted";
        } catch (const MerchantClientApiError& error) {
            EXPECT_STREQ(error.what(), INVALID_REPLY_MESSAGE);
            EXPECT_EQ(error.kind(), ApiErrorKind::malformed_reply);
        }
    }
    // 64 levels are still read.
    sandbox.control("POST", "faults/clear");
    const std::string bounded = std::string(63, '[') + std::string(63, ']');
    sandbox.add_fault({{"kind", "raw"},
                       {"path", "/updates/latest.json"},
                       {"body", R"({"extra": )" + bounded + "}"}});
    EXPECT_TRUE(api().latest_version().contains("extra"));
}

TEST_F(TransportTest, ErrorsCarryTheirKindAndStatus) {
    const struct {
        json fault;
        ApiErrorKind kind;
        long status;
    } cases[] = {
        {{{"kind", "json_error"}, {"json", {{"message", "金额不能为空"}}}},
         ApiErrorKind::service_refusal,
         400},
        {{{"kind", "html_error"}}, ApiErrorKind::http_status, 500},
        {{{"kind", "raw"}, {"status", 502}, {"body", "Bad Gateway"}},
         ApiErrorKind::http_status,
         502},
        {{{"kind", "json_error"},
          {"status", 401},
          {"json", {{"message", "请重新登录"}, {"error", "password_changed"}}}},
         ApiErrorKind::password_changed,
         401},
        {{{"kind", "raw"}, {"body", "not json"}}, ApiErrorKind::malformed_reply, 0},
        {{{"kind", "close"}}, ApiErrorKind::network, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.dump());
        sandbox.control("POST", "faults/clear");
        json fault = c.fault;
        fault["path"] = "/updates/latest.json";
        sandbox.add_fault(fault);
        try {
            api().latest_version();
            ADD_FAILURE() << "no error";
        } catch (const MerchantClientApiError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_EQ(error.http_status(), c.status);
        }
    }
}

// Each endpoint's bound holds while the reply arrives, announced or not: a reply over it is a
// malformed one, and a list may be larger than a record.
TEST_F(TransportTest, RepliesOverTheirEndpointsBoundAreRefusedAsMalformed) {
    for (const bool send_length : {true, false}) {
        SCOPED_TRACE(send_length);
        sandbox.control("POST", "faults/clear");
        sandbox.add_fault({{"kind", "huge"},
                           {"path", "/updates/latest.json"},
                           {"size", RECORD_REPLY_MAX_BYTES + 1},
                           {"send_length", send_length}});
        try {
            api().latest_version();
            ADD_FAILURE() << "accepted";
        } catch (const MerchantClientApiError& error) {
            EXPECT_EQ(error.kind(), ApiErrorKind::malformed_reply);
            EXPECT_STREQ(error.what(), INVALID_REPLY_MESSAGE);
        }
    }
    sandbox.control("POST", "faults/clear");
    const std::string padding(2 * RECORD_REPLY_MAX_BYTES, 'x');
    sandbox.add_fault({{"kind", "raw"},
                       {"path", "/api/client/requests/pending/"},
                       {"body", R"({"requests": [], "padding": ")" + padding + "\"}"}});
    EXPECT_TRUE(api().pending_requests().empty());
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

// Service calls stay on the host they were sent to, and a redirect reply is an error with words
// (it used to be one with an empty text: an empty message box at login).
TEST_F(TransportTest, ARedirectOfAServiceCallIsAClearErrorNotFollowed) {
    const std::string target = sandbox.http_url() + "/updates/latest.json";
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        sandbox.control("POST", "faults/clear");
        sandbox.control("POST", "requests/clear");
        sandbox.add_fault({{"kind", "redirect"},
                           {"path", "/api/client/login/"},
                           {"status", status},
                           {"location", target}});
        for (const auto& call :
             {std::function<void()>(
                  [&] { api()._request("POST", "/api/client/login/", json::object()); }),
              std::function<void()>([&] { api()._download("/api/client/login/"); })}) {
            try {
                call();
                ADD_FAILURE() << "no error";
            } catch (const MerchantClientApiError& error) {
                EXPECT_EQ(error.kind(), ApiErrorKind::http_status);
                EXPECT_EQ(error.http_status(), status);
                EXPECT_TRUE(core::contains(error.what(), std::to_string(status) + "）"))
                    << error.what();
                EXPECT_EQ(client_visible_api_error_message(error), error.what());
            }
        }
        EXPECT_EQ(sandbox.requests().size(), 2u);  // the redirect was not followed
    }
}

}  // namespace
}  // namespace kestrova::api
