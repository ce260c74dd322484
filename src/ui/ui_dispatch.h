#pragma once

#include <functional>
#include <memory>

namespace kestrova::ui {

// Work a background thread hands to the UI thread: a function any thread may call with a job for
// the UI thread.
using UiPoster = std::function<void(std::function<void()>)>;

// Hands results of background work back to the UI thread through its event queue. Jobs that
// arrive after the owner (the object holding the dispatcher) is gone are dropped, so a worker
// that outlives its section never touches it.
class UiDispatcher {
  public:
    UiDispatcher() = default;
    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

    // Safe to copy into any thread; the job runs on the UI thread, or not at all.
    UiPoster poster() const;

  private:
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace kestrova::ui
