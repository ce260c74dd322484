#include "cdp/endpoints.h"

#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/text.h"
#include "net/http_session.h"

namespace kestrova::cdp {

std::optional<HttpAnswer> http_get_loopback(int port, const std::string& path,
                                            std::chrono::milliseconds timeout) {
    net::HttpRequest request;
    request.url = "http://" + std::string(LOOPBACK_HOST) + ":" + std::to_string(port) + path;
    request.timeout = timeout;
    try {
        net::HttpReply reply = net::perform_http_exchange(request);
        return HttpAnswer{reply.status, std::move(reply.body)};
    } catch (const net::HttpNetworkError&) {
        return std::nullopt;
    }
}

bool debugging_port_answers(int port, std::chrono::milliseconds timeout) {
    const auto answer = http_get_loopback(port, "/json/version", timeout);
    return answer && answer->status == 200;
}

std::optional<BrowserVersionInfo> browser_version(int port, std::chrono::milliseconds timeout) {
    const auto answer = http_get_loopback(port, "/json/version", timeout);
    if (!answer || answer->status != 200) return std::nullopt;
    const auto body = nlohmann::json::parse(core::sanitize_utf8(answer->body), nullptr, false);
    if (!body.is_object()) return std::nullopt;
    return BrowserVersionInfo{core::text_field(body, "Browser"),
                              core::text_field(body, "webSocketDebuggerUrl")};
}

std::vector<TargetInfo> list_targets(int port, std::chrono::milliseconds timeout) {
    const auto answer = http_get_loopback(port, "/json", timeout);
    if (!answer || answer->status != 200) return {};
    const auto body = nlohmann::json::parse(core::sanitize_utf8(answer->body), nullptr, false);
    if (!body.is_array()) return {};
    std::vector<TargetInfo> targets;
    for (const auto& entry : body) {
        if (!entry.is_object()) continue;
        const auto field = [&](const char* key) {
            const auto found = entry.find(key);
            return found != entry.end() && found->is_string() ? found->get<std::string>()
                                                              : std::string();
        };
        targets.push_back({field("id"), field("type"), field("title"), field("url"),
                           field("webSocketDebuggerUrl")});
    }
    return targets;
}

std::vector<TargetInfo> page_targets(const std::vector<TargetInfo>& targets) {
    std::vector<TargetInfo> pages;
    for (const auto& target : targets) {
        if (target.type == "page") pages.push_back(target);
    }
    return pages;
}

}  // namespace kestrova::cdp
