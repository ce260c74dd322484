#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova::test {

// Background jobs on real threads, joined when it goes (before what the jobs use).
class ThreadRunner {
  public:
    ~ThreadRunner();
    // Starts each job given to it on a thread of its own.
    std::function<void(std::function<void()>)> runner();
    // Every job started so far has ended.
    bool idle() const { return active_ == 0; }
    // Waits for every job started so far.
    void join();

  private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::atomic<int> active_{0};
};

}  // namespace kestrova::test
