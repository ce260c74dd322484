#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// One HTTP exchange over a fresh libcurl connection: the only place that speaks libcurl.
namespace kestrova::api {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Replies larger than this are refused instead of being held in memory.
inline constexpr std::size_t MAX_REPLY_BYTES = std::size_t{64} * 1024 * 1024;

// The environment variable naming a PEM bundle of trusted roots used instead of the system's
// (how tests trust their own certificate authority).
inline constexpr const char* CA_BUNDLE_ENVIRONMENT_VARIABLE = "SSL_CERT_FILE";

struct HttpRequest {
    std::string method;  // "GET" or "POST"
    std::string url;
    HeaderList headers;
    bool has_body = false;
    std::string body;
    // Seconds allowed for connecting and for every stall while sending or waiting for data.
    int timeout_seconds = 30;
    // Only for requests that carry no credentials (public downloads): service calls never follow
    // a redirect, which would resend the device headers to another host.
    bool follow_redirects = false;
};

struct HttpReply {
    long status = 0;
    std::string reason;  // the status line's reason phrase ("Internal Server Error")
    std::string body;
};

// The exchange could not be completed (resolution, connection, TLS, time-out, oversized reply).
// The text is the transport's description and never contains header values.
class HttpNetworkError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Any HTTP status is a reply; only network-level failures throw HttpNetworkError.
HttpReply perform_http_exchange(const HttpRequest& request);

}  // namespace kestrova::api
