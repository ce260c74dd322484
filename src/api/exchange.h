#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "net/http_session.h"

// Shared steps of the client's exchanges (internal to the api module).
namespace kestrova::api {

using net::HttpReply;
using net::HttpRequest;

namespace detail {

// A transport failure as the API's error: the prefix followed by the transport's description, of
// the kind the failure was (network, time-out, cancelled); a reply over its bound is malformed.
MerchantClientApiError api_error_of(const net::HttpNetworkError& error,
                                    std::string_view failure_prefix = NETWORK_FAILURE_PREFIX);

// net::perform_http_exchange with its failures raised as api_error_of.
HttpReply exchange(const HttpRequest& request,
                   std::string_view failure_prefix = NETWORK_FAILURE_PREFIX);

// A success reply's body as a JSON object; anything else (also a document nested deeper than the
// client reads) is a malformed-reply MerchantClientApiError.
nlohmann::json reply_object(const std::string& body);

bool is_success(long status);

}  // namespace detail
}  // namespace kestrova::api
