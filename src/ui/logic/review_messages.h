#pragma once

#include <optional>
#include <string>

#include "sync/ui_queue.h"

// What a queue message asks of the review section: reload the list, the status line after the
// reload, the end of an editor's save and the message box that goes with it.
namespace kestrova::ui {

enum class ReviewBox { none, information, error };

struct ReviewMessageOutcome {
    // False for messages that do not concern the section (everything else is then empty).
    bool addressed = false;
    bool reload = false;
    // The status line, set after the reload; absent: the reload's own status stays.
    std::optional<std::string> status;
    // The editor save of this request ends (empty: no editor's save is named).
    std::string request_id;
    bool ends_save = false;
    // The save went through: the editor closes.
    bool saved = false;
    // A deletion's result: "删除选中" may be used again.
    bool ends_deletion = false;
    ReviewBox box = ReviewBox::none;
    std::string box_title;
    std::string box_text;
};

inline constexpr const char* REQUEST_SAVED_TEXT = "订单信息成功同步到服务器。";
inline constexpr const char* REQUEST_APPROVED_TEXT = "订单已保存并审核通过。";
inline constexpr const char* REQUEST_SAVE_MISMATCH_TEXT =
    "服务器返回的数据与本次保存不一致，本地未修改，请稍后重试。";
inline constexpr const char* APPROVALS_SYNCED_TEXT = "本地审核已同步到服务器。";

// What the section is in the middle of when a message comes.
struct ReviewMessageContext {
    // The save that started first among those still running; empty when none runs. A failed
    // save given as a bare text ends it.
    std::string first_saving_request_id;
    // Some listed request has its approval queued: an error may be its failed send, which the
    // list then shows (it reloads).
    bool approvals_waiting = false;
};

// The kinds the review section handles (the section subscribes to these).
inline constexpr sync::UiMessageKind REVIEW_MESSAGE_KINDS[] = {
    sync::UiMessageKind::refreshed_full,
    sync::UiMessageKind::refreshed,
    sync::UiMessageKind::synced,
    sync::UiMessageKind::request_saved,
    sync::UiMessageKind::request_approved,
    sync::UiMessageKind::request_save_mismatch,
    sync::UiMessageKind::request_save_failed,
    sync::UiMessageKind::request_approve_failed,
    sync::UiMessageKind::requests_deleted,
    sync::UiMessageKind::requests_delete_failed,
    sync::UiMessageKind::error,
};

ReviewMessageOutcome review_message_outcome(const sync::UiMessage& message,
                                            const ReviewMessageContext& context);

}  // namespace kestrova::ui
