#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::test {

// A plain HTTP request of a test to a local sandbox (no proxy): the status and the body.
struct HttpReply {
    long status = 0;
    std::string body;
};
HttpReply http_request(const std::string& method, const std::string& url,
                       const std::string& body = "");

// A control call of a sandbox: POST with the JSON body (or GET), the JSON reply; throws
// std::runtime_error naming the call when it fails or answers other than 200.
nlohmann::json sandbox_control(const std::string& method, const std::string& url,
                               const nlohmann::json& body = nullptr);

}  // namespace kestrova::test
