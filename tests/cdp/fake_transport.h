#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdp/errors.h"
#include "cdp/transport.h"

namespace kestrova::test {

// A scripted browser: every sent message goes to the responder, which may push replies and events.
class FakeTransport final : public cdp::Transport {
  public:
    using Responder = std::function<void(FakeTransport&, const nlohmann::json&)>;

    explicit FakeTransport(Responder responder) : responder_(std::move(responder)) {}

    void send(std::string message, SendFailed failed) override {
        const auto parsed = nlohmann::json::parse(message);
        bool closed = false;
        {
            std::lock_guard lock(mutex_);
            closed = closed_;
            if (!closed) sent_.push_back(parsed);
        }
        if (closed) {
            failed("connection closed");
            return;
        }
        responder_(*this, parsed);
    }

    std::optional<std::string> receive() override {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !inbox_.empty() || closed_; });
        if (inbox_.empty()) return std::nullopt;
        auto message = inbox_.front();
        inbox_.pop_front();
        return message;
    }

    void close() override {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    void push(const nlohmann::json& message) {
        {
            std::lock_guard lock(mutex_);
            inbox_.push_back(message.dump());
        }
        ready_.notify_all();
    }

    std::vector<nlohmann::json> sent() {
        std::lock_guard lock(mutex_);
        return sent_;
    }

  private:
    Responder responder_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> inbox_;
    std::vector<nlohmann::json> sent_;
    bool closed_ = false;
};

}  // namespace kestrova::test
