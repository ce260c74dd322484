#include "api/api_error.h"

#include <array>
#include <string>

#include "core/text.h"

namespace kestrova::api {
namespace {

ApiErrorKind kind_of_text(std::string_view text) {
    if (text.starts_with(NETWORK_FAILURE_PREFIX)) return ApiErrorKind::network;
    if (is_password_changed_error(text)) return ApiErrorKind::password_changed;
    return ApiErrorKind::service_refusal;
}

std::string bounded_text(const std::string& message) {
    const std::string text = core::sanitize_utf8(message);
    if (core::utf8_length(text) <= MAX_ERROR_TEXT_CHARS) return text;
    return core::utf8_truncate(text, MAX_ERROR_TEXT_CHARS) + "…";
}

}  // namespace

MerchantClientApiError::MerchantClientApiError(ApiErrorKind kind, const std::string& message,
                                               long http_status)
    : std::runtime_error(bounded_text(message)), kind_(kind), http_status_(http_status) {}

MerchantClientApiError::MerchantClientApiError(const std::string& message)
    : MerchantClientApiError(kind_of_text(message), message) {}

std::string client_visible_api_error_message(std::string_view text) {
    static constexpr std::array<std::string_view, 10> NETWORK_MARKERS = {
        "network timeout",    "timed out",          "timeout",
        "urlopen error",      "connection refused", "connection reset",
        "connection aborted", "temporary failure",  "网络连接失败",
        "远程主机强迫关闭",
    };
    const std::string trimmed = core::trim(text);
    if (trimmed.empty()) return SERVER_NO_RESPONSE_MESSAGE;
    const std::string lowered = core::to_lower_ascii(trimmed);
    for (const std::string_view marker : NETWORK_MARKERS) {
        if (core::contains(lowered, marker)) return SERVER_NO_RESPONSE_MESSAGE;
    }
    if (core::contains(trimmed, "超时")) return SERVER_NO_RESPONSE_MESSAGE;
    return trimmed;
}

std::string client_visible_api_error_message(const MerchantClientApiError& error) {
    switch (error.kind()) {
        case ApiErrorKind::network:
        case ApiErrorKind::timeout:
        case ApiErrorKind::cancelled:
            return SERVER_NO_RESPONSE_MESSAGE;
        default:
            return client_visible_api_error_message(error.what());
    }
}

bool is_password_changed_error(std::string_view text) {
    return core::contains(text, "password_changed") || core::contains(text, "账号密码已修改");
}

bool is_password_changed_error(const MerchantClientApiError& error) {
    return error.kind() == ApiErrorKind::password_changed;
}

}  // namespace kestrova::api
