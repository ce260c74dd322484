#include "sync/step_gate.h"

namespace kestrova::sync {

bool StepGate::enter(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!free_.wait(lock, stop, [this] { return !busy_; })) return false;
    busy_ = true;
    return true;
}

void StepGate::leave() {
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
    free_.notify_one();
}

}  // namespace kestrova::sync
