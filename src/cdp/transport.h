#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrova::cdp {

// One message channel to the browser. send may be called from any thread while another thread
// blocks in receive.
class Transport {
  public:
    virtual ~Transport() = default;
    using SendFailed = std::function<void(const std::string& reason)>;
    // Queues the message and returns without waiting for it to be written; messages go out in the
    // order they were queued. When the message cannot be written (the channel is or becomes
    // closed) `failed` runs once with the reason, on the calling or on the I/O thread.
    virtual void send(std::string message, SendFailed failed) = 0;
    // Blocks for the next message; nothing once the channel is closed (by either side).
    virtual std::optional<std::string> receive() = 0;
    // Closes the channel and wakes a blocked receive. Idempotent.
    virtual void close() = 0;
};

// A WebSocket to a DevTools endpoint such as "ws://127.0.0.1:9222/devtools/page/<id>".
// Throws CdpError when the connection or the handshake fails within the time-out.
std::unique_ptr<Transport> connect_websocket(const std::string& url,
                                             std::chrono::milliseconds timeout);

}  // namespace kestrova::cdp
