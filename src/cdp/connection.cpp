#include "cdp/connection.h"

#include <optional>
#include <vector>

#include <spdlog/spdlog.h>

#include "cdp/errors.h"
#include "core/json_fields.h"

namespace kestrova::cdp {

namespace {

// The longest piece of an odd reply that is quoted back in an error text or a log line.
constexpr std::size_t QUOTED_REPLY_LIMIT = 300;

std::string quoted(const nlohmann::json& value) {
    auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (text.size() > QUOTED_REPLY_LIMIT) text = text.substr(0, QUOTED_REPLY_LIMIT) + "...";
    return text;
}

// The browser's "error" member as a text, whatever its shape: the usual object with a "message"
// and an optional "data" text, a bare text, or anything else quoted as it came.
std::string error_text(const nlohmann::json& error) {
    // Every text that does not come from the browser starts with "unexpected ", which the reply
    // handler logs.
    if (error.is_string()) return error.get<std::string>();
    if (!error.is_object()) return "unexpected error reply " + quoted(error);
    const auto message = error.find("message");
    if (message == error.end() || !message->is_string()) {
        return "unexpected error reply " + quoted(error);
    }
    std::string text = message->get<std::string>();
    if (const auto data = error.find("data"); data != error.end() && data->is_string()) {
        text += " " + data->get<std::string>();
    }
    return text;
}

std::string text_member(const nlohmann::json& message, const char* key) {
    const auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

struct Connection::PendingCall {
    bool done = false;
    bool closed = false;
    nlohmann::json result;
    std::optional<std::string> error;
};

Connection::Connection(std::unique_ptr<Transport> transport) : transport_(std::move(transport)) {
    reader_ = std::thread([this] { read_loop(); });
}

Connection::~Connection() {
    close();
    if (reader_.joinable()) reader_.join();
    // First of the members: a write that fails on the transport's own thread reports here.
    transport_.reset();
}

void Connection::close() {
    transport_->close();
    closed_ = true;
    fail_all_pending();
}

nlohmann::json Connection::call(const std::string& method, const nlohmann::json& params,
                                std::chrono::milliseconds timeout, const std::string& session_id) {
    auto pending = std::make_shared<PendingCall>();
    std::int64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw TargetClosedError(method);
        id = next_id_++;
        pending_[id] = pending;
    }
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!session_id.empty()) message["sessionId"] = session_id;
    // Not waiting for the write: a write that fails ends this call's wait like a closed target.
    transport_->send(core::dump_json(message), [this, id, method](const std::string& reason) {
        spdlog::warn("DevTools: {} not sent: {}", method, reason);
        fail_pending(id);
    });

    std::unique_lock lock(mutex_);
    const bool answered = replied_.wait_for(lock, timeout, [&] { return pending->done; });
    pending_.erase(id);
    if (!answered) {
        throw TimeoutError("Protocol timeout (" + method + "): no reply within " +
                           std::to_string(timeout.count()) + " ms");
    }
    if (pending->closed) throw TargetClosedError(method);
    if (pending->error) throw ProtocolError(method, *pending->error);
    return std::move(pending->result);
}

void Connection::post(const std::string& method, const nlohmann::json& params,
                      const std::string& session_id) {
    std::int64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        id = next_id_++;
    }
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!session_id.empty()) message["sessionId"] = session_id;
    transport_->send(core::dump_json(message), [this, method](const std::string& reason) {
        // Writes cut off by the close itself need no word.
        if (!is_closed()) spdlog::warn("DevTools: {} not sent: {}", method, reason);
    });
}

Connection::SubscriptionId Connection::subscribe(const std::string& method, EventHandler handler) {
    std::lock_guard lock(handlers_mutex_);
    const auto id = next_subscription_++;
    handlers_[id] = {method, std::move(handler)};
    return id;
}

void Connection::unsubscribe(SubscriptionId id) {
    std::lock_guard lock(handlers_mutex_);
    handlers_.erase(id);
}

void Connection::read_loop() {
    try {
        while (auto text = transport_->receive()) {
            const auto message = nlohmann::json::parse(*text, nullptr, false);
            if (!message.is_object()) {
                spdlog::warn("DevTools: unreadable message ignored");
                continue;
            }
            if (message.contains("id")) {
                deliver_reply(message);
            } else if (message.contains("method")) {
                dispatch_event(message);
            }
        }
    } catch (const std::exception& error) {
        // Nothing may leave the reader thread: the channel counts as closed from here on.
        spdlog::error("DevTools: reading from the browser failed: {}", error.what());
    }
    closed_ = true;
    fail_all_pending();
}

void Connection::deliver_reply(const nlohmann::json& message) {
    const auto& id_value = message["id"];
    if (!id_value.is_number_integer()) return;
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(id_value.get<std::int64_t>());
    // A reply after its command timed out has nobody waiting for it.
    if (found == pending_.end()) return;
    auto& pending = *found->second;
    const auto error = message.find("error");
    const auto result = message.find("result");
    if (error != message.end()) {
        pending.error = error_text(*error);
    } else if (result == message.end() || result->is_null()) {
        pending.result = nlohmann::json::object();
    } else if (result->is_object()) {
        pending.result = *result;
    } else {
        pending.error = "unexpected reply " + quoted(*result);
    }
    if (pending.error && pending.error->starts_with("unexpected ")) {
        spdlog::warn("DevTools: reply {} has an unexpected shape: {}", found->first,
                     quoted(message));
    }
    pending.done = true;
    replied_.notify_all();
}

void Connection::dispatch_event(const nlohmann::json& message) {
    const auto params = message.find("params");
    Event event{text_member(message, "method"),
                params != message.end() && params->is_object() ? *params : nlohmann::json::object(),
                text_member(message, "sessionId")};
    std::vector<EventHandler> targets;
    {
        std::lock_guard lock(handlers_mutex_);
        for (const auto& [id, entry] : handlers_) {
            if (entry.first.empty() || entry.first == event.method) targets.push_back(entry.second);
        }
    }
    for (const auto& handler : targets) {
        try {
            handler(event);
        } catch (const std::exception& error) {
            spdlog::warn("DevTools: handler of {} failed: {}", event.method, error.what());
        }
    }
}

void Connection::fail_pending(std::int64_t id) {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(id);
    if (found == pending_.end() || found->second->done) return;
    found->second->closed = true;
    found->second->done = true;
    replied_.notify_all();
}

void Connection::fail_all_pending() {
    std::lock_guard lock(mutex_);
    for (auto& [id, pending] : pending_) {
        if (pending->done) continue;
        pending->closed = true;
        pending->done = true;
    }
    replied_.notify_all();
}

}  // namespace kestrova::cdp
