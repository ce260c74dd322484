#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The hand-over from worker threads to the UI thread: a first-in first-out queue of (kind,
// payload) messages, many producers, one consumer (the UI thread's drain timer).
namespace kestrova::sync {

enum class UiMessageKind {
    refreshed_full,
    refreshed,
    toast,
    synced,
    request_saved,
    request_save_mismatch,
    request_save_failed,
    request_approved,
    request_approve_failed,
    requests_deleted,
    requests_delete_failed,
    task_new,
    task_synced,
    waiting_tasks_pulled,
    task_events_synced,
    sidebar_announcements_synced,
    support_contact_synced,
    official_email_status,
    official_email_uploaded,
    delivery_changed,
    update_decision_checked,
    update_check_finished,
    password_changed,
    error,
};

// The wire-like name of a kind ("sidebar_announcements_synced"); kind_from_name is its inverse and
// answers nothing for a name that is not a kind (such messages are ignored by the drain).
std::string_view kind_name(UiMessageKind kind);
std::optional<UiMessageKind> kind_from_name(std::string_view name);

// A record payload: named text fields ("count" -> "3", "message" -> "...").
using UiRecord = std::map<std::string, std::string>;

// Nothing, a text or identifier, a number, a record, or a list of records.
using UiPayload =
    std::variant<std::monostate, std::string, std::int64_t, UiRecord, std::vector<UiRecord>>;

struct UiMessage {
    UiMessageKind kind;
    UiPayload payload{};
};

// The payload as text: the text itself, a number in decimal, empty for anything else.
std::string payload_text(const UiPayload& payload);

class UiQueue {
  public:
    void post(UiMessageKind kind, UiPayload payload = {});
    // Everything posted so far, oldest first; the queue is empty afterwards.
    std::vector<UiMessage> take_all();
    bool empty() const;

  private:
    mutable std::mutex mutex_;
    std::deque<UiMessage> messages_;
};

}  // namespace kestrova::sync
