#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace kestrova::sync {

// Lets one run of a sending step in at a time. Passes, triggers and logins may overlap; a step
// that sends queued work (approvals, results, official PDFs) must not, or two runs would read the
// same entries and send them twice at once. A later run waits and then reads the store afresh.
class StepGate {
  public:
    // Waits until no other run is inside; false (without entering) when stop came first.
    bool enter(std::stop_token stop);
    void leave();

  private:
    std::mutex mutex_;
    std::condition_variable_any free_;
    bool busy_ = false;
};

// One run inside a gate for the scope's lifetime, when entering succeeded.
class GatedRun {
  public:
    GatedRun(StepGate& gate, std::stop_token stop) : gate_(gate), entered_(gate.enter(stop)) {}
    ~GatedRun() {
        if (entered_) gate_.leave();
    }
    GatedRun(const GatedRun&) = delete;
    GatedRun& operator=(const GatedRun&) = delete;
    bool entered() const { return entered_; }

  private:
    StepGate& gate_;
    bool entered_;
};

// The gates of the sending steps, shared by every pass and trigger of one engine.
struct SendingGates {
    StepGate approvals;
    StepGate task_results;
    StepGate official_uploads;
    StepGate deliveries;
};

}  // namespace kestrova::sync
