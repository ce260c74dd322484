#include "ui/logic/server_connection.h"

#include <array>
#include <string_view>

#include "api/api_error.h"
#include "core/text.h"
#include "ui/logic/merchant_errors.h"

namespace kestrova::ui {
namespace {

using sync::UiMessageKind;

// Kinds the workers post only after the service answered.
bool is_answer(UiMessageKind kind) {
    switch (kind) {
        case UiMessageKind::refreshed_full:
        case UiMessageKind::refreshed:
        case UiMessageKind::synced:
        case UiMessageKind::request_saved:
        case UiMessageKind::request_approved:
        case UiMessageKind::requests_deleted:
        case UiMessageKind::task_synced:
        case UiMessageKind::waiting_tasks_pulled:
        case UiMessageKind::task_events_synced:
        case UiMessageKind::sidebar_announcements_synced:
        case UiMessageKind::support_contact_synced:
        case UiMessageKind::official_email_uploaded:
            return true;
        default:
            return false;
    }
}

constexpr std::array<std::string_view, 4> UNREACHABLE_MARKERS = {
    api::NETWORK_FAILURE_PREFIX, api::SERVER_NO_RESPONSE_MESSAGE, "服务器返回了错误页面",
    api::SERVER_INTERNAL_ERROR_MESSAGE};

long seconds_between(ServerConnection::Clock::time_point from,
                     ServerConnection::Clock::time_point to) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

}  // namespace

bool is_unreachable_failure(const std::string& text) {
    const MerchantMessage message = merchant_message(text);
    if (!message.detail.empty()) return true;  // a transport or page failure was named
    for (std::string_view marker : UNREACHABLE_MARKERS) {
        if (core::contains(text, core::trim(marker))) return true;
    }
    return false;
}

void ServerConnection::observe(const sync::UiMessage& message, Clock::time_point now) {
    if (is_answer(message.kind)) {
        answered(now);
        if (message.kind == UiMessageKind::synced) notice_.clear();
    } else if (message.kind == UiMessageKind::error) {
        const std::string text = sync::payload_text(message.payload);
        notice_ = merchant_text(text);
        if (is_unreachable_failure(text)) unreachable(now, text);
    }
}

void ServerConnection::answered(Clock::time_point now) {
    last_answer_ = now;
    failing_since_.reset();
    last_failure_.reset();
    reason_.clear();
}

void ServerConnection::unreachable(Clock::time_point now, const std::string& reason) {
    if (!failing_since_) failing_since_ = last_answer_.value_or(now);
    last_failure_ = now;
    reason_ = merchant_text(reason);
}

ServerState ServerConnection::state(Clock::time_point now) const {
    const bool recent_answer = last_answer_ && now - *last_answer_ <= ok_for_;
    if (!last_failure_ && recent_answer) return {true, SERVER_OK_TEXT, "", notice_};
    if (!last_failure_ && !last_answer_) return {true, SERVER_CONNECTING_TEXT, "", notice_};
    // Failing, or silent for too long: since the last answer (or the first failure).
    const Clock::time_point since = failing_since_.value_or(*last_answer_);
    std::string text =
        "● 无法连接服务器（" + std::to_string(seconds_between(since, now)) + " 秒前起）";
    std::string reason = reason_.empty() ? std::string("服务器长时间无响应") : reason_;
    return {false, std::move(text), std::move(reason), notice_};
}

}  // namespace kestrova::ui
