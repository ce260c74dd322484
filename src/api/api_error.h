#pragma once

#include <stdexcept>
#include <string_view>

// The API client's single error type and the two classifiers of its texts.
namespace kestrova::api {

// The only error of the API client; its text is already fit to show the user.
class MerchantClientApiError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* SERVER_NO_RESPONSE_MESSAGE = "服务器未响应,请稍后重试";
inline constexpr const char* SERVER_INTERNAL_ERROR_MESSAGE = "服务器内部错误，请稍后重试";
inline constexpr const char* NETWORK_FAILURE_PREFIX = "网络连接失败: ";

// The text to show for a failed service call: network-like failures become
// SERVER_NO_RESPONSE_MESSAGE, the service's own messages pass unchanged (trimmed).
std::string client_visible_api_error_message(std::string_view text);

// Whether a call failed because the account's password was changed elsewhere.
bool is_password_changed_error(std::string_view text);

}  // namespace kestrova::api
