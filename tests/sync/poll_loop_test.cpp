#include "sync/poll_loop.h"

#include <mutex>
#include <thread>

#include "sync_fixture.h"

namespace kestrova::sync::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* WAIT_PATH = "/api/client/notifications/wait/";

// A clock whose waits pass at once and move its time on; once the span has passed it sets the
// stop signal, so a loop runs through exactly that much of its own time.
class SpanClock final : public core::Clock {
  public:
    SpanClock(std::chrono::seconds span, std::stop_source stop)
        : span_(span), stop_(std::move(stop)) {}

    core::TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return core::TimePoint{} + elapsed_;
    }
    void sleep_for(milliseconds duration) override { advance(duration); }
    bool sleep_for_unless_stopped(milliseconds duration, std::stop_token stop) override {
        if (stop.stop_requested()) return false;
        advance(duration);
        return !stop.stop_requested();
    }

  private:
    void advance(milliseconds duration) {
        std::lock_guard lock(mutex_);
        elapsed_ += duration;
        if (elapsed_ >= span_) stop_.request_stop();
    }

    const milliseconds span_;
    std::stop_source stop_;
    mutable std::mutex mutex_;
    milliseconds elapsed_{0};
};

class PollLoopTest : public SyncFixture {
  protected:
    // The number of long polls the loop sends in one minute of its clock's time; more than a
    // bound that no paced loop reaches counts as a spin (the loop is then stopped).
    std::size_t polls_in_a_minute() {
        std::stop_source stop;
        SpanClock clock(std::chrono::seconds(60), stop);
        std::thread loop([&] { run_poll_loop(context(stop.get_token()), clock); });
        const bool ended =
            eventually([&] { return stop.stop_requested() || logged(WAIT_PATH).size() > SPIN; });
        stop.request_stop();
        loop.join();
        EXPECT_TRUE(ended);
        return logged(WAIT_PATH).size();
    }

    static constexpr std::size_t SPIN = 200;
};

TEST_F(PollLoopTest, AServiceAnsweringAtOnceWithoutNewsIsAskedAtMostOncePerSecond) {
    // Its wait ends at once.
    sandbox.control("POST", "long_poll_seconds", {{"seconds", 0}});
    std::size_t polls = polls_in_a_minute();
    EXPECT_GE(polls, 2u);
    EXPECT_LE(polls, 61u);

    // It repeats the same request at once (a cursor it does not keep): news only the first time.
    sandbox.control("POST", "requests/clear", json::object());
    const json repeated{{"requests", json::array({submit_request("重复通知买方")})}};
    add_fault({{"kind", "raw"},
               {"path", WAIT_PATH},
               {"content_type", "application/json"},
               {"body", repeated.dump()}});
    polls = polls_in_a_minute();
    EXPECT_GE(polls, 2u);
    EXPECT_LE(polls, 62u);
    EXPECT_EQ(store.list_requests().size(), 1u);
}

TEST_F(PollLoopTest, AServiceFailingAtOnceIsAskedLessOftenWithEveryFailure) {
    add_fault({{"kind", "html_error"}, {"path", WAIT_PATH}});
    // After 3, 6, 12 and 24 seconds of pauses: five polls, then the 30-second limit.
    EXPECT_EQ(polls_in_a_minute(), 5u);
    EXPECT_EQ(texts_of(UiMessageKind::error).size(), 5u);
}

}  // namespace
}  // namespace kestrova::sync::testing
