/*
 * Checks the pause PollPace returns after each long poll by feeding it sequences of answers and
 * failures and comparing the whole list of pauses. No clock or service is involved, as the
 * duration of a poll is passed in.
 */
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "sync/poll_loop.h"

namespace kestrova::sync {
namespace {

using std::chrono::milliseconds;

// One long poll's end: answered after `took` (with news or without), or failed.
struct Poll {
    // When this is false, the other two members are ignored.
    bool answered;
    milliseconds took{0};
    bool news = false;
};

struct PaceCase {
    const char* name;
    std::vector<Poll> polls;
    std::vector<milliseconds> pauses;
};

TEST(PollPaceTest, AnswersKeepTheFloorAndFailuresBackOffUntilTheNextAnswer) {
    const Poll failed{false};
    // An answer is topped up to 1000 ms, so 400 ms leaves 600 and 25000 ms leaves 0. Quick news
    // skips the pause once; more news after 200 ms then waits 800. News from a held poll does not
    // use up that skip. Failures double from 3000, and the fifth would be 48000 but is capped at
    // 30000.
    const std::vector<PaceCase> cases{
        {"answered at once", {{true}, {true}}, {milliseconds(1000), milliseconds(1000)}},
        {"answered after part of the floor", {{true, milliseconds(400)}}, {milliseconds(600)}},
        {"a held poll needs no pause", {{true, milliseconds(25000)}}, {milliseconds(0)}},
        {"news at once call for the next poll at once, but not twice in a row",
         {{true, milliseconds(0), true},
          {true, milliseconds(200), true},
          {true, milliseconds(0), true},
          {true, milliseconds(0)},
          {true, milliseconds(0), true}},
         {milliseconds(0), milliseconds(800), milliseconds(1000), milliseconds(1000),
          milliseconds(0)}},
        {"news after a held poll",
         {{true, milliseconds(25000), true}, {true, milliseconds(0), true}},
         {milliseconds(0), milliseconds(0)}},
        {"failures double up to the limit",
         {failed, failed, failed, failed, failed, failed},
         {milliseconds(3000), milliseconds(6000), milliseconds(12000), milliseconds(24000),
          milliseconds(30000), milliseconds(30000)}},
        {"an answer resets the back-off",
         {failed, failed, {true, milliseconds(25000)}, failed},
         {milliseconds(3000), milliseconds(6000), milliseconds(0), milliseconds(3000)}},
    };
    for (const PaceCase& pace_case : cases) {
        // The back-off and the news skip carry over between calls, so every case needs a fresh
        // object.
        PollPace pace;
        std::vector<milliseconds> pauses;
        for (const Poll& poll : pace_case.polls) {
            pauses.push_back(poll.answered ? pace.after_answer(poll.took, poll.news)
                                           : pace.after_failure());
        }
        EXPECT_EQ(pauses, pace_case.pauses) << pace_case.name;
    }
}

}  // namespace
}  // namespace kestrova::sync
