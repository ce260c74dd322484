#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::cdp {

inline constexpr const char* LOOPBACK_HOST = "127.0.0.1";

// One entry of the browser's "/json" target list.
struct TargetInfo {
    std::string id;
    std::string type;
    std::string title;
    std::string url;
    std::string web_socket_debugger_url;
};

// The browser's "/json/version" answer.
struct BrowserVersionInfo {
    std::string browser;  // "Chrome/120.0.6099.224"
    std::string web_socket_debugger_url;
};

// GET http://127.0.0.1:{port}{path} without any proxy: the status and the body, or nothing when the
// request fails or does not finish within the time-out.
struct HttpAnswer {
    long status = 0;
    std::string body;
};
std::optional<HttpAnswer> http_get_loopback(int port, const std::string& path,
                                            std::chrono::milliseconds timeout);

// "/json/version" answers with status 200 in time.
bool debugging_port_answers(int port, std::chrono::milliseconds timeout);

// "/json/version" parsed; nothing when the port does not answer or the body is not the expected
// record.
std::optional<BrowserVersionInfo> browser_version(int port, std::chrono::milliseconds timeout);

// "/json" in the browser's order, every target type; the body is read as UTF-8 with bad bytes
// replaced. Any failure, or a body that is not a JSON array, gives an empty list.
std::vector<TargetInfo> list_targets(int port, std::chrono::milliseconds timeout);

// The targets whose type is "page", in the browser's order.
std::vector<TargetInfo> page_targets(const std::vector<TargetInfo>& targets);

}  // namespace kestrova::cdp
