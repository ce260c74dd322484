#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "api/http_exchange.h"

// Shared steps of the client's exchanges (internal to the api module).
namespace kestrova::api::detail {

// perform_http_exchange with its failures raised as MerchantClientApiError: the prefix followed
// by the transport's description, of the kind the failure was (network, time-out, cancelled).
HttpReply exchange(const HttpRequest& request,
                   std::string_view failure_prefix = NETWORK_FAILURE_PREFIX);

// A success reply's body as a JSON object; anything else (also a document nested deeper than the
// client reads) is a malformed-reply MerchantClientApiError.
nlohmann::json reply_object(const std::string& body);

bool is_success(long status);

}  // namespace kestrova::api::detail
