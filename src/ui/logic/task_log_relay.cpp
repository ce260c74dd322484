#include "ui/logic/task_log_relay.h"

#include <spdlog/spdlog.h>

namespace kestrova::ui {

void TaskLogRelay::attach(std::weak_ptr<TaskLogWriter> writer) {
    const std::lock_guard lock(mutex_);
    writer_ = std::move(writer);
}

void TaskLogRelay::write(const std::string& line) const {
    std::shared_ptr<TaskLogWriter> writer;
    {
        const std::lock_guard lock(mutex_);
        writer = writer_.lock();
    }
    if (writer) {
        writer->log(line);
    } else {
        spdlog::info("tasks log: {}", line);
    }
}

}  // namespace kestrova::ui
