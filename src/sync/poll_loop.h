#pragma once

#include <chrono>

#include "core/clock.h"
#include "sync/request_sync.h"
#include "sync/step_context.h"

namespace kestrova::sync {

// Least time from the start of one long poll to the start of the next. A service that answers at
// once (an error page, a proxy, a hold it does not keep) would otherwise be asked without pause.
inline constexpr std::chrono::seconds LONG_POLL_FLOOR{1};
// Pause after the first failed long poll; it doubles with each further failure up to the limit.
inline constexpr std::chrono::seconds LONG_POLL_RETRY_PAUSE{3};
inline constexpr std::chrono::seconds LONG_POLL_RETRY_LIMIT{30};

// The pauses between long polls. A poll the service held needs none. One answered at once with
// news is followed by the next at once, but a second such answer in a row (a service that keeps
// repeating itself) and an answer at once without news wait out what is left of the floor. A
// failure backs off; the next answer resets that.
class PollPace {
  public:
    std::chrono::milliseconds after_answer(std::chrono::milliseconds took, bool news);
    std::chrono::milliseconds after_failure();

  private:
    std::chrono::milliseconds retry_pause_{0};
    bool quick_news_before_ = false;
};

// The poll worker's loop: one long poll after another, paced by the clock, until stop.
void run_poll_loop(const StepContext& context, core::Clock& clock);

}  // namespace kestrova::sync
