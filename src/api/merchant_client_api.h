#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_error.h"
#include "api/http_exchange.h"

namespace kestrova::api {

// The service client: the connection parameters of one caller and one operation per endpoint.
// A plain value, immutable in use; every call opens its own connection and blocks until the
// reply or the time-out. Every failure is a MerchantClientApiError.
struct MerchantClientApi {
    std::string base_url{};
    std::string device_id{};
    std::string device_token{};
    std::string client_version{};
    int timeout = 30;

    // base_url without trailing "/" followed by path unchanged.
    std::string _url(std::string_view path) const;
    // Content-Type (when given), X-Client-Version (when set), X-Device-ID and X-Device-Token
    // (only when both are set), in that order.
    HeaderList _headers(std::string_view content_type = {}) const;
    // One JSON exchange; payload null means no body (an empty object is a body). The reply is
    // always a JSON object.
    nlohmann::json _request(std::string_view method, std::string_view path,
                            const nlohmann::ordered_json& payload = nullptr) const;
    // One GET whose reply body is returned as raw bytes.
    std::string _download(std::string_view path) const;

    // GET /updates/latest.json: the release information object unchanged.
    nlohmann::json latest_version() const;
};

}  // namespace kestrova::api
