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

// Nothing for a message the tasks section does not handle.
std::optional<TaskMessageHandling> tasks_message_handling(const sync::UiMessage& message);

}  // namespace kestrova::ui
