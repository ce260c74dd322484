#include <deque>
#include <mutex>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "cdp/errors.h"
#include "cdp/transport.h"

namespace kestrova::cdp {

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Screenshots and large DOM answers exceed Beast's 16 MiB default.
constexpr std::size_t READ_MESSAGE_MAX = 256U * 1024U * 1024U;

struct WebSocketAddress {
    std::string host;
    std::string port;
    std::string target;
};

WebSocketAddress parse_ws_url(const std::string& url) {
    const std::string scheme = "ws://";
    if (url.rfind(scheme, 0) != 0) throw CdpError("unsupported DevTools address: " + url);
    const auto rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    const auto authority = rest.substr(0, slash);
    const auto colon = authority.rfind(':');
    if (colon == std::string::npos) throw CdpError("DevTools address without port: " + url);
    return {authority.substr(0, colon), authority.substr(colon + 1),
            slash == std::string::npos ? "/" : rest.substr(slash)};
}

// Beast runs on the thread that receives (the connection's reader): receive() drives the I/O
// until a message is in, so a reply is read and handed on without another thread in between. One
// read is always outstanding; writes are posted by any thread and run, in order, on that thread.
class WebSocketTransport final : public Transport {
  public:
    WebSocketTransport() : ws_(ioc_), work_(net::make_work_guard(ioc_)) {}

    ~WebSocketTransport() override { close(); }
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    void connect(const std::string& url, std::chrono::milliseconds timeout) {
        const auto address = parse_ws_url(url);
        tcp::resolver resolver(ioc_);
        beast::error_code error;
        const auto endpoints = resolver.resolve(address.host, address.port, error);
        if (error) throw CdpError("cannot resolve " + address.host + ": " + error.message());

        beast::error_code result = net::error::would_block;
        auto& tcp_layer = beast::get_lowest_layer(ws_);
        tcp_layer.expires_after(timeout);
        tcp_layer.async_connect(
            endpoints, [&](beast::error_code connect_error, const tcp::endpoint&) {
                if (connect_error) {
                    result = connect_error;
                    return;
                }
                tcp_layer.expires_never();
                // Commands are small messages that wait for their reply: Nagle's delay would add 40
                // ms.
                tcp_layer.socket().set_option(tcp::no_delay(true), connect_error);
                websocket::stream_base::timeout options{};
                options.handshake_timeout = timeout;
                options.idle_timeout = websocket::stream_base::none();
                options.keep_alive_pings = false;
                ws_.set_option(options);
                ws_.read_message_max(READ_MESSAGE_MAX);
                // No Origin header: the DevTools server refuses upgrades from foreign origins.
                ws_.async_handshake(
                    address.host + ":" + address.port, address.target,
                    [&](beast::error_code handshake_error) { result = handshake_error; });
            });
        // The stream keeps timers of its own after the handshake: run only until the result is in.
        const auto deadline = std::chrono::steady_clock::now() + timeout + std::chrono::seconds(1);
        while (result == net::error::would_block && std::chrono::steady_clock::now() < deadline) {
            if (ioc_.run_one_until(deadline) == 0) break;
        }
        if (result == net::error::would_block) result = beast::error::timeout;
        if (result) {
            beast::error_code ignored;
            tcp_layer.socket().close(ignored);
            throw CdpError("cannot connect to " + url + ": " + result.message());
        }
        ioc_.restart();
        start_read();
    }

    void send(std::string message, SendFailed failed) override {
        {
            std::lock_guard lock(mutex_);
            if (!closed_) {
                net::post(ioc_,
                          [this, text = std::move(message), failed = std::move(failed)]() mutable {
                              outbox_.push_back({std::move(text), std::move(failed)});
                              if (outbox_.size() == 1) write_next();
                          });
                return;
            }
        }
        failed("connection closed");
    }

    std::optional<std::string> receive() override {
        while (true) {
            bool closed = false;
            {
                std::lock_guard lock(mutex_);
                if (!inbox_.empty()) {
                    auto message = std::move(inbox_.front());
                    inbox_.pop_front();
                    return message;
                }
                closed = closed_;
            }
            if (closed) {
                // The socket's shutdown, posted by close(), still runs here.
                ioc_.poll();
                return std::nullopt;
            }
            // Blocks until one handler has run: a read, a write, or the close.
            if (ioc_.run_one() == 0) return std::nullopt;
        }
    }

    void close() override {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            closed_ = true;
        }
        // Wakes the receiving thread, which runs this and sees the read end.
        net::post(ioc_, [this] {
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(ws_).socket().close(ignored);
        });
    }

  private:
    struct Outgoing {
        std::string text;
        SendFailed failed;
    };

    void start_read() {
        ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
            if (error) {
                mark_closed();
                return;
            }
            {
                std::lock_guard lock(mutex_);
                inbox_.push_back(beast::buffers_to_string(buffer_.data()));
            }
            buffer_.consume(buffer_.size());
            start_read();
        });
    }

    void write_next() {
        ws_.text(true);
        ws_.async_write(net::buffer(outbox_.front().text),
                        [this](beast::error_code error, std::size_t) {
                            if (!error) {
                                outbox_.pop_front();
                                if (!outbox_.empty()) write_next();
                                return;
                            }
                            mark_closed();
                            std::deque<Outgoing> unsent;
                            unsent.swap(outbox_);
                            for (const Outgoing& message : unsent)
                                message.failed("connection closed: " + error.message());
                        });
    }

    void mark_closed() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

    net::io_context ioc_;
    websocket::stream<beast::tcp_stream> ws_;
    net::executor_work_guard<net::io_context::executor_type> work_;
    beast::flat_buffer buffer_;
    std::deque<Outgoing> outbox_;  // receiving thread only
    std::mutex mutex_;
    std::deque<std::string> inbox_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<Transport> connect_websocket(const std::string& url,
                                             std::chrono::milliseconds timeout) {
    auto transport = std::make_unique<WebSocketTransport>();
    transport->connect(url, timeout);
    return transport;
}

}  // namespace kestrova::cdp
