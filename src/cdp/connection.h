#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "cdp/transport.h"

namespace kestrova::cdp {

// A protocol event: its method ("Page.frameNavigated"), parameters, and the session it belongs to
// (empty for the connection's own target).
struct Event {
    std::string method;
    nlohmann::json params;
    std::string session_id;
};

// The only reader and writer of protocol JSON. Commands get increasing ids and wait for their own
// reply against their own deadline; a reader thread matches replies and routes events to
// subscribers. When the channel closes, every pending and later command fails with
// TargetClosedError.
class Connection {
  public:
    using EventHandler = std::function<void(const Event&)>;
    using SubscriptionId = std::uint64_t;

    static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{30000};

    explicit Connection(std::unique_ptr<Transport> transport);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The command's "result" object. Throws ProtocolError for an error reply, TimeoutError when no
    // reply arrives in time, TargetClosedError when the channel is or becomes closed.
    nlohmann::json call(const std::string& method,
                        const nlohmann::json& params = nlohmann::json::object(),
                        std::chrono::milliseconds timeout = DEFAULT_TIMEOUT,
                        const std::string& session_id = {});

    // Sends a command without waiting for its reply (for event handlers, which run on the reader
    // thread and must not wait, and for releasing handles). Failures are logged only.
    void post(const std::string& method, const nlohmann::json& params,
              const std::string& session_id = {});

    // Handlers run on the reader thread: they must not wait for a command reply themselves.
    // An empty method receives every event.
    SubscriptionId subscribe(const std::string& method, EventHandler handler);
    void unsubscribe(SubscriptionId id);

    bool is_closed() const { return closed_.load(); }
    void close();

  private:
    struct PendingCall;

    void read_loop();
    void deliver_reply(const nlohmann::json& message);
    void dispatch_event(const nlohmann::json& message);
    void fail_pending(std::int64_t id);
    void fail_all_pending();

    std::unique_ptr<Transport> transport_;
    std::atomic<bool> closed_{false};
    std::mutex mutex_;
    std::condition_variable replied_;
    std::int64_t next_id_ = 1;
    std::map<std::int64_t, std::shared_ptr<PendingCall>> pending_;
    std::mutex handlers_mutex_;
    SubscriptionId next_subscription_ = 1;
    std::map<SubscriptionId, std::pair<std::string, EventHandler>> handlers_;
    std::thread reader_;
};

}  // namespace kestrova::cdp
