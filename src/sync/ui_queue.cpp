#include "sync/ui_queue.h"

#include <array>
#include <utility>

namespace kestrova::sync {

namespace {

struct KindEntry {
    UiMessageKind kind;
    std::string_view name;
};

constexpr std::array KIND_NAMES{
    KindEntry{UiMessageKind::refreshed_full, "refreshed_full"},
    KindEntry{UiMessageKind::refreshed, "refreshed"},
    KindEntry{UiMessageKind::toast, "toast"},
    KindEntry{UiMessageKind::synced, "synced"},
    KindEntry{UiMessageKind::request_saved, "request_saved"},
    KindEntry{UiMessageKind::request_save_mismatch, "request_save_mismatch"},
    KindEntry{UiMessageKind::request_save_failed, "request_save_failed"},
    KindEntry{UiMessageKind::request_approved, "request_approved"},
    KindEntry{UiMessageKind::request_approve_failed, "request_approve_failed"},
    KindEntry{UiMessageKind::requests_deleted, "requests_deleted"},
    KindEntry{UiMessageKind::requests_delete_failed, "requests_delete_failed"},
    KindEntry{UiMessageKind::task_new, "task_new"},
    KindEntry{UiMessageKind::task_synced, "task_synced"},
    KindEntry{UiMessageKind::waiting_tasks_pulled, "waiting_tasks_pulled"},
    KindEntry{UiMessageKind::task_events_synced, "task_events_synced"},
    KindEntry{UiMessageKind::sidebar_announcements_synced, "sidebar_announcements_synced"},
    KindEntry{UiMessageKind::support_contact_synced, "support_contact_synced"},
    KindEntry{UiMessageKind::official_email_status, "official_email_status"},
    KindEntry{UiMessageKind::official_email_uploaded, "official_email_uploaded"},
    KindEntry{UiMessageKind::delivery_changed, "delivery_changed"},
    KindEntry{UiMessageKind::update_decision_checked, "update_decision_checked"},
    KindEntry{UiMessageKind::update_check_finished, "update_check_finished"},
    KindEntry{UiMessageKind::password_changed, "password_changed"},
    KindEntry{UiMessageKind::error, "error"},
};

}  // namespace

std::string_view kind_name(UiMessageKind kind) {
    for (const auto& entry : KIND_NAMES) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return {};
}

std::optional<UiMessageKind> kind_from_name(std::string_view name) {
    for (const auto& entry : KIND_NAMES) {
        if (entry.name == name) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::string payload_text(const UiPayload& payload) {
    if (const auto* text = std::get_if<std::string>(&payload)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&payload)) {
        return std::to_string(*number);
    }
    return {};
}

void UiQueue::post(UiMessageKind kind, UiPayload payload) {
    std::lock_guard lock(mutex_);
    messages_.push_back(UiMessage{kind, std::move(payload)});
}

std::vector<UiMessage> UiQueue::take_all() {
    std::deque<UiMessage> taken;
    {
        std::lock_guard lock(mutex_);
        taken.swap(messages_);
    }
    return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

bool UiQueue::empty() const {
    std::lock_guard lock(mutex_);
    return messages_.empty();
}

}  // namespace kestrova::sync
