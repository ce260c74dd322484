#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// The API client's single error type, its kinds, and the classifiers of its texts.
namespace kestrova::api {

// What made a call fail. The text of the error stays what the user is shown; the kind is for the
// code that decides what to do about it.
enum class ApiErrorKind {
    network,           // the exchange could not be completed: resolution, connection, TLS, a cut
    timeout,           // no complete reply within the time-out, or a stall as long
    cancelled,         // the caller's stop request ended the call
    http_status,       // an error status without a message of the service (error page, plain text)
    service_refusal,   // the service refused with its own message (validation, rights)
    password_changed,  // the account's password was changed elsewhere: the login has ended
    malformed_reply,   // a reply that is not the JSON object expected (or nested too deep)
    invalid_request,   // the client refused to send the call (an id that would change its path)
};

// The longest text an error carries, in characters: a service text is cut there (with "…") before
// anyone shows or logs it, so a reply of megabytes of error text can freeze no window and flood
// no log.
inline constexpr std::size_t MAX_ERROR_TEXT_CHARS = 300;

// The only error of the API client; its text is already fit to show the user: valid UTF-8, at
// most MAX_ERROR_TEXT_CHARS characters.
class MerchantClientApiError : public std::runtime_error {
  public:
    // http_status is the reply's status code where there was a reply (0 otherwise).
    MerchantClientApiError(ApiErrorKind kind, const std::string& message, long http_status = 0);
    // An error made from a text alone (a failure described elsewhere): its kind is told from the
    // text, network for the network prefix, password_changed for its markers, else a refusal.
    explicit MerchantClientApiError(const std::string& message);

    ApiErrorKind kind() const { return kind_; }
    long http_status() const { return http_status_; }

  private:
    ApiErrorKind kind_;
    long http_status_;
};

inline constexpr const char* SERVER_NO_RESPONSE_MESSAGE = "服务器未响应,请稍后重试";
inline constexpr const char* SERVER_INTERNAL_ERROR_MESSAGE = "服务器内部错误，请稍后重试";
inline constexpr const char* NETWORK_FAILURE_PREFIX = "网络连接失败: ";
// A reply that is not the JSON the caller expects, or nests deeper than the client reads.
inline constexpr const char* INVALID_REPLY_MESSAGE = "服务器返回的数据格式错误";

// The text to show for a failed service call: network-like failures become
// SERVER_NO_RESPONSE_MESSAGE, the service's own messages pass unchanged (trimmed).
std::string client_visible_api_error_message(std::string_view text);
// The same for an error: network, time-out and cancelled calls by their kind, others by text.
std::string client_visible_api_error_message(const MerchantClientApiError& error);

// Whether a text says the account's password was changed elsewhere.
bool is_password_changed_error(std::string_view text);
// Whether a call failed because the account's password was changed elsewhere.
bool is_password_changed_error(const MerchantClientApiError& error);

}  // namespace kestrova::api
