#include "api/merchant_client_api.h"

#include <string>

#include "api/exchange.h"
#include "api/reply_limits.h"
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
    const core::BoundedJson parsed = core::read_bounded_json(text);
    if (parsed.outcome == core::JsonReadOutcome::too_deep) {
        return MerchantClientApiError(ApiErrorKind::malformed_reply, INVALID_REPLY_MESSAGE, status);
    }
    const nlohmann::json& body = parsed.value;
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

ApiErrorKind kind_of(net::HttpFailure failure) {
    switch (failure) {
        case net::HttpFailure::stalled:
        case net::HttpFailure::too_slow:
        case net::HttpFailure::deadline:
            return ApiErrorKind::timeout;
        case net::HttpFailure::cancelled:
            return ApiErrorKind::cancelled;
        case net::HttpFailure::oversized:
            return ApiErrorKind::malformed_reply;
        case net::HttpFailure::network:
        case net::HttpFailure::sink:
            break;
    }
    return ApiErrorKind::network;
}

// A service call never follows a redirect (it would resend the device headers elsewhere), and a
// redirect reply has no message of the service to show.
MerchantClientApiError redirect_reply(long status) {
    return MerchantClientApiError(ApiErrorKind::http_status,
                                  "服务器要求转到其他地址（HTTP " + std::to_string(status) +
                                      "），请求未完成，请检查服务器地址设置",
                                  status);
}

bool is_redirect(long status) { return status >= 300 && status < 400; }

}  // namespace

namespace detail {

bool is_success(long status) { return status >= 200 && status < 300; }

MerchantClientApiError api_error_of(const net::HttpNetworkError& error,
                                    std::string_view failure_prefix) {
    const ApiErrorKind kind = kind_of(error.failure());
    if (kind == ApiErrorKind::malformed_reply)
        return MerchantClientApiError(kind, INVALID_REPLY_MESSAGE);
    return MerchantClientApiError(kind, std::string(failure_prefix) + error.what());
}

HttpReply exchange(const HttpRequest& request, std::string_view failure_prefix) {
    try {
        return net::perform_http_exchange(request);
    } catch (const net::HttpNetworkError& error) {
        throw api_error_of(error, failure_prefix);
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
    request.timeout = std::chrono::seconds(timeout);
    request.max_reply_bytes = max_reply_bytes(path);
    request.stop = stop;
    if (!payload.is_null()) {
        request.has_body = true;
        request.body = core::dump_json(payload);
    }
    const HttpReply reply = detail::exchange(request);
    if (is_redirect(reply.status)) throw redirect_reply(reply.status);
    if (!detail::is_success(reply.status)) throw error_reply(reply.status, reply.body);
    return detail::reply_object(reply.body);
}

std::string MerchantClientApi::_download(std::string_view path) const {
    HttpRequest request;
    request.method = "GET";
    request.url = _url(path);
    request.headers = _headers();
    request.timeout = std::chrono::seconds(timeout);
    request.max_reply_bytes = max_reply_bytes(path);
    request.stop = stop;
    HttpReply reply = detail::exchange(request);
    if (is_redirect(reply.status)) throw redirect_reply(reply.status);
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
