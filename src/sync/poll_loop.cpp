/*
 * Runs long polls one after another and lets the pace object choose the wait after each, from how
 * long the poll took and how it ended.
 */
#include "sync/poll_loop.h"

#include <algorithm>
#include <utility>

#include "sync/sync_passes.h"

namespace kestrova::sync {

using std::chrono::milliseconds;

// With a floor of 1000 ms and an answer after 200 ms, 800 ms are left. The first quick news
// returns 0, a second in a row 800; quick answers without news also return 800 and end the row.
milliseconds PollPace::after_answer(milliseconds took, bool news) {
    retry_pause_ = milliseconds(0);
    const milliseconds left = milliseconds(LONG_POLL_FLOOR) - took;
    const bool quick_news_before = std::exchange(quick_news_before_, news && left.count() > 0);
    if (left.count() <= 0 || (news && !quick_news_before)) return milliseconds(0);
    return left;
}

// Successive failures give 3, 6, 12, 24 and then 30 seconds.
milliseconds PollPace::after_failure() {
    retry_pause_ = retry_pause_.count() == 0
                       ? milliseconds(LONG_POLL_RETRY_PAUSE)
                       : std::min(retry_pause_ * 2, milliseconds(LONG_POLL_RETRY_LIMIT));
    return retry_pause_;
}

void run_poll_loop(const StepContext& context, core::Clock& clock) {
    PollPace pace;
    while (!context.stopped()) {
        const core::TimePoint started = clock.now();
        // A step that failed unexpectedly counts as a failed poll.
        LongPollOutcome outcome = LongPollOutcome::failed;
        run_contained("refresh_pending", context, [&] { outcome = refresh_pending(context); });
        const auto took = std::chrono::duration_cast<milliseconds>(clock.now() - started);
        const milliseconds pause = outcome == LongPollOutcome::failed
                                       ? pace.after_failure()
                                       : pace.after_answer(took, outcome == LongPollOutcome::news);
        // The sleep ends early on a stop, which the loop condition then sees.
        if (pause.count() > 0) clock.sleep_for_unless_stopped(pause, context.stop());
    }
}

}  // namespace kestrova::sync
