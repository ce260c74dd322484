#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One HTTP exchange as the client's callers describe it, and what comes back.
namespace kestrova::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Replies larger than this are refused while they arrive, unless a request sets its own bound.
inline constexpr std::size_t DEFAULT_MAX_REPLY_BYTES = std::size_t{64} * 1024 * 1024;
// Redirects followed at most, each one checked (redirect_allowed).
inline constexpr int MAX_REDIRECTS = 5;

// Takes a success reply's body chunk by chunk instead of holding it; false ends the transfer.
using BodySink = std::function<bool(std::string_view chunk)>;

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST" (another one is sent as a POST-like request)
    std::string url;
    HeaderList headers;
    bool has_body = false;
    std::string body;
    // Connecting, and every stall once connected: no byte in either direction for this long.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    // The whole exchange, redirects included; zero: the same as timeout.
    std::chrono::milliseconds deadline{0};
    // With a non-zero rate, fewer bytes than rate × window received in any window ends the
    // transfer (a reply trickling just fast enough to dodge the stall bound).
    std::size_t minimum_bytes_per_second = 0;
    std::chrono::seconds minimum_speed_window{30};
    // Follows redirects of a GET that carries no credentials (public downloads); every hop must
    // pass redirect_allowed and is logged. Otherwise a redirect is answered as the reply it is,
    // and a service call never resends its device headers to another host.
    bool follow_redirects = false;
    // libcurl's receive buffer (the largest chunk a sink sees); zero: libcurl's default.
    long receive_buffer_bytes = 0;
    // Bound of the body held in memory (of every reply, and of error replies with a sink).
    std::size_t max_reply_bytes = DEFAULT_MAX_REPLY_BYTES;
    // When set, a 2xx body goes here and HttpReply::body stays empty.
    BodySink body_sink;
    // The exchange is abandoned as soon as a stop is requested.
    std::stop_token stop{};
};

struct HttpReply {
    long status = 0;
    std::string reason;  // the status line's reason phrase ("Internal Server Error")
    std::string body;
    std::string url;  // where the reply came from, after any redirects
};

// Why an exchange could not be completed.
enum class HttpFailure {
    network,    // resolution, connection, TLS, a dropped connection, a refused redirect
    oversized,  // the reply grew past its bound
    stalled,    // nothing moved for the time-out (connecting, or once connected)
    too_slow,   // less than the minimum speed over a window
    deadline,   // the whole exchange took longer than its deadline
    cancelled,  // a stop was requested
    sink,       // the body sink refused a chunk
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

}  // namespace kestrova::net
