#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kestrova::cdp {

// One message channel to the browser. send may be called from any thread while another thread
// blocks in receive.
class Transport {
  public:
    virtual ~Transport() = default;
    // Throws CdpError when the channel is closed or the write does not complete in time.
    virtual void send(const std::string& message) = 0;
    // Queues the message without waiting for it to be written; a failure is only noticed by later
    // calls. For commands whose answer nobody waits for.
    virtual void send_nowait(const std::string& message) { send(message); }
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
