#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrova::issuing {

// The work a run hands on (the mail of each issued invoice): done in order on a thread of its
// own, so that the run never waits for it. The thread is joined when the worker goes.
class HandOffWorker {
  public:
    HandOffWorker() = default;
    HandOffWorker(const HandOffWorker&) = delete;
    HandOffWorker& operator=(const HandOffWorker&) = delete;
    // Does what is still queued, then joins the thread.
    ~HandOffWorker();

    // Any thread. A job that throws is logged; the next one still runs.
    void post(std::function<void()> job);
    // Returns once every job posted so far has been done.
    void wait_until_idle();

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace kestrova::issuing
