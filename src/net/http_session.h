#pragma once

#include <memory>
#include <mutex>

#include "net/http_types.h"

// The only place that speaks HTTP through libcurl.
namespace kestrova::net {

// Keeps connections open between exchanges, one cache per session, so a run of requests to the
// same host (the files of an update) shares a connection instead of opening one each. One
// exchange at a time; calls from several threads wait for each other.
class HttpSession {
  public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Any HTTP status is a reply; only failures to complete the exchange throw HttpNetworkError.
    HttpReply perform(const HttpRequest& request);

    // Connections this session has opened so far (reused ones are not counted again).
    long connections_opened() const;

  private:
    struct State;
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
};

// One exchange on a connection of its own, closed afterwards.
HttpReply perform_http_exchange(const HttpRequest& request);

}  // namespace kestrova::net
