#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "sync/ui_queue.h"

// What the status bar says of the service: "● 服务器正常" only while the last call within the last
// SERVER_OK_SECONDS answered; otherwise since when it has not, and why, in Chinese. It comes back
// by itself with the next answer.
namespace kestrova::ui {

// A sync pass runs every 30 s and the long poll answers within 30 s: a healthy service answers
// well within this.
inline constexpr int SERVER_OK_SECONDS = 45;

inline constexpr const char* SERVER_OK_TEXT = "● 服务器正常";
inline constexpr const char* SERVER_CONNECTING_TEXT = "○ 正在连接服务器";

struct ServerState {
    bool ok = true;
    std::string text;    // the status bar's words
    std::string reason;  // why not, in Chinese; empty while ok
    // The last background failure of any kind (a refusal too), until a sync pass ends well.
    std::string notice;
};

class ServerConnection {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ServerConnection(std::chrono::seconds ok_for = std::chrono::seconds(SERVER_OK_SECONDS))
        : ok_for_(ok_for) {}

    // What a message of the workers tells: an answer of the service, a failure to reach it, or
    // nothing about the connection.
    void observe(const sync::UiMessage& message, Clock::time_point now);
    void answered(Clock::time_point now);
    void unreachable(Clock::time_point now, const std::string& reason);

    ServerState state(Clock::time_point now) const;

  private:
    std::chrono::seconds ok_for_;
    std::optional<Clock::time_point> last_answer_;
    std::optional<Clock::time_point> failing_since_;
    std::optional<Clock::time_point> last_failure_;
    std::string reason_;
    std::string notice_;
};

// Whether a failure text says the service could not be reached (the network, a time-out, no
// reply, an error page) rather than that it answered with a refusal.
bool is_unreachable_failure(const std::string& text);

}  // namespace kestrova::ui
