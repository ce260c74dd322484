#include "api/merchant_client_api.h"

#include <string>

#include "api/exchange.h"
#include "core/json_fields.h"
#include "core/text.h"

namespace kestrova::api {
namespace {

// Python-style truthiness of a reply member: null, false, 0, "" and empty containers count as
// absent.
bool is_truthy(const nlohmann::json& value) {
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return true;
}

// The message of an error reply: its "message", else its "error", else the whole body text.
std::string error_reply_message(long status, const std::string& raw_body) {
    const std::string text = core::sanitize_utf8(raw_body);
    nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
    std::string message = text;
    if (body.is_object()) {
        for (const char* key : {"message", "error"}) {
            const auto found = body.find(key);
            if (found != body.end() && is_truthy(*found)) {
                message = core::json_text(*found);
                break;
            }
        }
    }
    if (status >= 500 && core::contains(core::to_lower_ascii(message), "<html")) {
        return SERVER_INTERNAL_ERROR_MESSAGE;
    }
    return message;
}

}  // namespace

namespace detail {

bool is_success(long status) { return status >= 200 && status < 300; }

HttpReply exchange(const HttpRequest& request) {
    try {
        return perform_http_exchange(request);
    } catch (const HttpNetworkError& error) {
        throw MerchantClientApiError(std::string(NETWORK_FAILURE_PREFIX) + error.what());
    }
}

nlohmann::json reply_object(const std::string& body) {
    nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
    if (!value.is_object()) throw MerchantClientApiError(detail::INVALID_REPLY_MESSAGE);
    return value;
}

}  // namespace detail

std::string MerchantClientApi::_url(std::string_view path) const {
    std::string_view root = base_url;
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    return std::string(root) + std::string(path);
}

HeaderList MerchantClientApi::_headers(std::string_view content_type) const {
    HeaderList headers;
    if (!content_type.empty()) headers.emplace_back("Content-Type", std::string(content_type));
    if (!client_version.empty()) headers.emplace_back("X-Client-Version", client_version);
    if (!device_id.empty() && !device_token.empty()) {
        headers.emplace_back("X-Device-ID", device_id);
        headers.emplace_back("X-Device-Token", device_token);
    }
    return headers;
}

nlohmann::json MerchantClientApi::_request(std::string_view method, std::string_view path,
                                           const nlohmann::ordered_json& payload) const {
    HttpRequest request;
    request.method = std::string(method);
    request.url = _url(path);
    request.headers = _headers("application/json");
    request.timeout_seconds = timeout;
    if (!payload.is_null()) {
        request.has_body = true;
        request.body = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    const HttpReply reply = detail::exchange(request);
    if (!detail::is_success(reply.status)) {
        throw MerchantClientApiError(error_reply_message(reply.status, reply.body));
    }
    return detail::reply_object(reply.body);
}

std::string MerchantClientApi::_download(std::string_view path) const {
    HttpRequest request;
    request.method = "GET";
    request.url = _url(path);
    request.headers = _headers();
    request.timeout_seconds = timeout;
    HttpReply reply = detail::exchange(request);
    if (!detail::is_success(reply.status)) {
        throw MerchantClientApiError("HTTP " + std::to_string(reply.status) + ": " +
                                     core::sanitize_utf8(reply.body));
    }
    return std::move(reply.body);
}

nlohmann::json MerchantClientApi::latest_version() const {
    return _request("GET", "/updates/latest.json");
}

}  // namespace kestrova::api
