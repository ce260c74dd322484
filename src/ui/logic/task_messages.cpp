#include "ui/logic/task_messages.h"

#include <charconv>

namespace kestrova::ui {

namespace {

long record_number(const sync::UiPayload& payload, const char* key) {
    const auto* record = std::get_if<sync::UiRecord>(&payload);
    if (record == nullptr) return 0;
    const auto found = record->find(key);
    if (found == record->end()) return 0;
    long value = 0;
    const std::string& text = found->second;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::optional<TaskMessageHandling> tasks_message_handling(const sync::UiMessage& message) {
    using Kind = sync::UiMessageKind;
    switch (message.kind) {
        case Kind::task_new:
            return TaskMessageHandling{false, "新任务已从审核同步到本地"};
        case Kind::task_synced:
            return TaskMessageHandling{
                false, "任务数据已同步到云端: " + sync::payload_text(message.payload)};
        case Kind::waiting_tasks_pulled: {
            const long new_count = record_number(message.payload, "new_count");
            return TaskMessageHandling{
                false,
                new_count > 0 ? "已自动同步新开票任务 " + std::to_string(new_count) + " 条" : ""};
        }
        case Kind::official_email_status:
            return TaskMessageHandling{true, {}};
        case Kind::official_email_uploaded:
            return TaskMessageHandling{true, "官方代发PDF已上传并进入邮件发送队列: " +
                                                 sync::payload_text(message.payload)};
        default:
            return std::nullopt;
    }
}

}  // namespace kestrova::ui
