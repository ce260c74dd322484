#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrova::sync {

// One worker thread that runs its jobs one after another, in the order they came. It is owned:
// its destructor drops what still waits, lets the running job end and joins the thread. A job
// must contain its own failures; one that throws is logged and the next one runs.
class WorkQueue {
  public:
    explicit WorkQueue(std::string name);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(std::function<void()> job);
    // Drops the waiting jobs and returns once the running one (if any) has ended.
    void clear_and_wait();
    // Waiting and running jobs.
    std::size_t pending() const;

  private:
    void run(const std::stop_token& stop);

    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
    // Last: started once everything it uses exists, stopped and joined first.
    std::jthread thread_;
};

}  // namespace kestrova::sync
