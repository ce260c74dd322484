#pragma once

#include <cstddef>
#include <stdexcept>
#include <stop_token>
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
    // Seconds allowed for the whole exchange, and for every stall while sending or waiting for
    // data within it.
    int timeout_seconds = 30;
    // Only for requests that carry no credentials (public downloads): service calls never follow
    // a redirect, which would resend the device headers to another host.
    bool follow_redirects = false;
    // The exchange is abandoned as soon as a stop is requested.
    std::stop_token stop{};
};

struct HttpReply {
    long status = 0;
    std::string reason;  // the status line's reason phrase ("Internal Server Error")
    std::string body;
};

// Why an exchange could not be completed.
enum class HttpFailure {
    network,    // resolution, connection, TLS, a dropped connection, an oversized reply
    timeout,    // no complete reply within the time-out, or a stall as long as it
    cancelled,  // a stop was requested
};

// The exchange could not be completed. The text is the transport's description and never
// contains header values.
class HttpNetworkError : public std::runtime_error {
  public:
    HttpNetworkError(HttpFailure failure, const std::string& description)
        : std::runtime_error(description), failure_(failure) {}
    HttpFailure failure() const { return failure_; }

  private:
    HttpFailure failure_;
};

// Any HTTP status is a reply; only network-level failures throw HttpNetworkError.
HttpReply perform_http_exchange(const HttpRequest& request);

}  // namespace kestrova::api
