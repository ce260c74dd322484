#pragma once

#include <optional>
#include <string>

#include "sync/ui_queue.h"

// What the tasks section does with the queue messages addressed to it. The task list itself is
// reloaded by the window, once per drain of the queue.
namespace kestrova::ui {

struct TaskMessageHandling {
    bool refresh_official_line = false;
    std::string log_line;  // empty: nothing to log
};

// The kinds the tasks section handles (the section subscribes to these).
inline constexpr sync::UiMessageKind TASKS_MESSAGE_KINDS[] = {
    sync::UiMessageKind::task_new,
    sync::UiMessageKind::task_synced,
    sync::UiMessageKind::waiting_tasks_pulled,
    sync::UiMessageKind::official_email_status,
    sync::UiMessageKind::official_email_uploaded,
};

// Nothing for a message the tasks section does not handle.
std::optional<TaskMessageHandling> tasks_message_handling(const sync::UiMessage& message);

}  // namespace kestrova::ui
