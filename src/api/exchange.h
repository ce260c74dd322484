#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "api/http_exchange.h"

// Shared steps of the client's exchanges (internal to the api module).
namespace kestrova::api::detail {

// The text of a success reply that is not the JSON the caller expects.
inline constexpr const char* INVALID_REPLY_MESSAGE = "服务器返回的数据格式错误";

// perform_http_exchange with network failures raised as MerchantClientApiError "网络连接失败: ...".
HttpReply exchange(const HttpRequest& request);

// A success reply's body as a JSON object; anything else is a MerchantClientApiError.
nlohmann::json reply_object(const std::string& body);

bool is_success(long status);

}  // namespace kestrova::api::detail
