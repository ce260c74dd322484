#include "ui/logic/review_messages.h"

#include "api/api_error.h"
#include "ui/logic/merchant_errors.h"

namespace kestrova::ui {

namespace {

using sync::UiMessageKind;

std::string record_member(const sync::UiPayload& payload, const char* key) {
    const auto* record = std::get_if<sync::UiRecord>(&payload);
    if (record == nullptr) return {};
    const auto found = record->find(key);
    return found == record->end() ? std::string() : found->second;
}

ReviewMessageOutcome reload_with(std::optional<std::string> status) {
    ReviewMessageOutcome outcome;
    outcome.addressed = true;
    outcome.reload = true;
    outcome.status = std::move(status);
    return outcome;
}

ReviewMessageOutcome save_ended(const sync::UiMessage& message, bool saved, ReviewBox box,
                                const char* text) {
    ReviewMessageOutcome outcome = reload_with(text);
    outcome.request_id = sync::payload_text(message.payload);
    outcome.ends_save = true;
    outcome.saved = saved;
    outcome.box = box;
    outcome.box_title = saved ? "保存成功" : "保存失败";
    outcome.box_text = text;
    return outcome;
}

// request_save_failed and request_approve_failed: a record with request_id and message, or a
// bare text.
ReviewMessageOutcome save_failed(const sync::UiMessage& message,
                                 const ReviewMessageContext& context, const char* default_text,
                                 const char* title_without_editor) {
    const bool is_record = std::holds_alternative<sync::UiRecord>(message.payload);
    std::string text =
        is_record ? record_member(message.payload, "message") : sync::payload_text(message.payload);
    if (text.empty()) text = default_text;
    ReviewMessageOutcome outcome = reload_with(text);
    outcome.request_id =
        is_record ? record_member(message.payload, "request_id") : context.first_saving_request_id;
    outcome.ends_save = !outcome.request_id.empty();
    outcome.box = ReviewBox::error;
    outcome.box_title = outcome.ends_save ? "保存失败" : title_without_editor;
    outcome.box_text = std::move(text);
    return outcome;
}

}  // namespace

ReviewMessageOutcome review_message_outcome(const sync::UiMessage& message,
                                            const ReviewMessageContext& context) {
    switch (message.kind) {
        case UiMessageKind::refreshed_full:
        case UiMessageKind::refreshed:
            return reload_with(std::nullopt);
        case UiMessageKind::synced:
            return reload_with(APPROVALS_SYNCED_TEXT);
        case UiMessageKind::request_saved:
            return save_ended(message, true, ReviewBox::information, REQUEST_SAVED_TEXT);
        case UiMessageKind::request_approved:
            return save_ended(message, true, ReviewBox::information, REQUEST_APPROVED_TEXT);
        case UiMessageKind::request_save_mismatch:
            return save_ended(message, false, ReviewBox::error, REQUEST_SAVE_MISMATCH_TEXT);
        case UiMessageKind::request_save_failed:
            return save_failed(message, context, api::SERVER_NO_RESPONSE_MESSAGE, "保存失败");
        case UiMessageKind::request_approve_failed:
            return save_failed(message, context, "审核失败，请稍后重试。", "审核失败");
        case UiMessageKind::requests_deleted: {
            ReviewMessageOutcome outcome = reload_with(
                "已删除 " + record_member(message.payload, "count") + " 个待审核订单。");
            outcome.ends_deletion = true;
            return outcome;
        }
        case UiMessageKind::requests_delete_failed: {
            std::string text = record_member(message.payload, "message");
            if (text.empty()) text = "删除失败，请稍后重试。";
            ReviewMessageOutcome outcome = reload_with(text);
            outcome.ends_deletion = true;
            outcome.box = ReviewBox::error;
            outcome.box_title = "删除失败";
            outcome.box_text = std::move(text);
            return outcome;
        }
        case UiMessageKind::error: {
            ReviewMessageOutcome outcome =
                reload_with(merchant_text(sync::payload_text(message.payload)));
            outcome.reload = context.approvals_waiting;
            return outcome;
        }
        default:
            return {};
    }
}

}  // namespace kestrova::ui
