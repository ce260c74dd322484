#include "api/merchant_client_api.h"

#include <string>

#include "api/exchange.h"
#include "core/json_depth.h"
#include "core/json_fields.h"
#include "core/text.h"

namespace kestrova::api {
namespace {

bool names_password_change(const nlohmann::json& body) {
    for (const char* key : {"error", "code"}) {
        const auto found = body.find(key);
        if (found != body.end() && found->is_string() && *found == "password_changed") return true;
    }
    return false;
}

// The error of an error reply: its "message", else its "error", else the whole body text; a
// refusal of the service when the body is its JSON object, a bare status otherwise.
MerchantClientApiError error_reply(long status, const std::string& raw_body) {
    const std::string text = core::sanitize_utf8(raw_body);
    const nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
    if (core::json_nesting_exceeds(body)) {
        return MerchantClientApiError(ApiErrorKind::malformed_reply, INVALID_REPLY_MESSAGE, status);
    }
    std::string message = text;
    ApiErrorKind kind = ApiErrorKind::http_status;
    if (body.is_object()) {
        for (const char* key : {"message", "error"}) {
            const auto found = body.find(key);
            if (found != body.end() && core::json_truthy(*found)) {
                message = core::json_text(*found);
                kind = ApiErrorKind::service_refusal;
                break;
            }
        }
        if (names_password_change(body)) kind = ApiErrorKind::password_changed;
    }
    if (status >= 500 && core::contains(core::to_lower_ascii(message), "<html")) {
        return MerchantClientApiError(ApiErrorKind::http_status, SERVER_INTERNAL_ERROR_MESSAGE,
                                      status);
    }
    if (is_password_changed_error(message)) kind = ApiErrorKind::password_changed;
    return MerchantClientApiError(kind, message, status);
}

ApiErrorKind kind_of(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::timeout:
            return ApiErrorKind::timeout;
        case HttpFailure::cancelled:
            return ApiErrorKind::cancelled;
        case HttpFailure::network:
            break;
    }
    return ApiErrorKind::network;
}

}  // namespace

namespace detail {

bool is_success(long status) { return status >= 200 && status < 300; }

HttpReply exchange(const HttpRequest& request, std::string_view failure_prefix) {
    try {
        return perform_http_exchange(request);
    } catch (const HttpNetworkError& error) {
        throw MerchantClientApiError(kind_of(error.failure()),
                                     std::string(failure_prefix) + error.what());
    }
}

nlohmann::json reply_object(const std::string& body) {
    nlohmann::json value = core::parse_bounded_json(body);
    if (!value.is_object())
        throw MerchantClientApiError(ApiErrorKind::malformed_reply, INVALID_REPLY_MESSAGE);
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
    request.stop = stop;
    if (!payload.is_null()) {
        request.has_body = true;
        request.body = core::dump_json(payload);
    }
    const HttpReply reply = detail::exchange(request);
    if (!detail::is_success(reply.status)) throw error_reply(reply.status, reply.body);
    return detail::reply_object(reply.body);
}

std::string MerchantClientApi::_download(std::string_view path) const {
    HttpRequest request;
    request.method = "GET";
    request.url = _url(path);
    request.headers = _headers();
    request.timeout_seconds = timeout;
    request.stop = stop;
    HttpReply reply = detail::exchange(request);
    if (!detail::is_success(reply.status)) {
        throw MerchantClientApiError(
            ApiErrorKind::http_status,
            "HTTP " + std::to_string(reply.status) + ": " + core::sanitize_utf8(reply.body),
            reply.status);
    }
    return std::move(reply.body);
}

nlohmann::json MerchantClientApi::latest_version() const {
    return _request("GET", "/updates/latest.json");
}

}  // namespace kestrova::api
