#include "cdp/endpoints.h"

#include <curl/curl.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/text.h"

namespace kestrova::cdp {

namespace {

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

}  // namespace

std::optional<HttpAnswer> http_get_loopback(int port, const std::string& path,
                                            std::chrono::milliseconds timeout) {
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    if (!curl) return std::nullopt;
    const std::string url =
        "http://" + std::string(LOOPBACK_HOST) + ":" + std::to_string(port) + path;
    HttpAnswer answer;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    // A configured proxy must never see the debugging port.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    if (curl_easy_perform(curl.get()) != CURLE_OK) return std::nullopt;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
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
