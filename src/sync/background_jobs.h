#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrova::sync {

// The sections' background calls, each on a thread of its own, and owned: a thread that has
// ended is joined when the next job comes, and the destructor joins the rest, so no job outlives
// the object that runs it. A job contains its own failures; one that throws is logged.
class BackgroundJobs {
  public:
    BackgroundJobs() = default;
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    void run(std::function<void()> job);
    // Jobs started and not yet ended.
    std::size_t running() const;

  private:
    struct Job {
        std::shared_ptr<std::atomic<bool>> ended;
        std::thread thread;
    };

    mutable std::mutex mutex_;
    std::list<Job> jobs_;
};

}  // namespace kestrova::sync
