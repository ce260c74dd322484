#pragma once

#include <memory>
#include <mutex>
#include <string>

// The tasks section's run log as the rest of the window reaches it (the history section, the
// start-up clean-up): owned by the window, attached to by the newest tasks section.
namespace kestrova::ui {

// Where run-log lines go; callable from any thread.
class TaskLogWriter {
  public:
    virtual ~TaskLogWriter() = default;
    virtual void log(const std::string& line) = 0;
};

class TaskLogRelay {
  public:
    // From now on lines go to this writer, for as long as it lives.
    void attach(std::weak_ptr<TaskLogWriter> writer);
    // Any thread. Without a living writer the line goes to the diagnostic log.
    void write(const std::string& line) const;

  private:
    mutable std::mutex mutex_;
    std::weak_ptr<TaskLogWriter> writer_;
};

}  // namespace kestrova::ui
