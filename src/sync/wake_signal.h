#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kestrova::sync {

// Wakes a waiting worker early: a wake that comes while the worker is busy is kept for its next
// wait, so no hand-off is missed.
class WakeSignal {
  public:
    void wake();
    // Waits until woken, the time passed or stop; false on stop.
    bool wait(std::stop_token stop, std::chrono::milliseconds longest);

  private:
    std::mutex mutex_;
    std::condition_variable_any woken_;
    bool pending_ = false;
};

}  // namespace kestrova::sync
