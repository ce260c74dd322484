// The final check passes only on two agreeing reads STABLE_READ_GAP apart, slept on the pace's
// clock (a fake one here, so nothing really sleeps).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cdp/stepping_clock.h"
#include "taxsite/invoice_form.h"

namespace kestrova::taxsite {
namespace {

// A read: "A" and "B" pass with different amounts shown, "bad" shows a warning.
FormCheck read_of(const std::string& kind) {
    FormCheck check;
    check.ok = kind != "bad";
    LineState line;
    line.amount = kind == "B" ? "2.00" : "1.00";
    check.state.lines = {line};
    if (!check.ok) check.errors = {"页面存在校验提示：税率/征收率未带出"};
    return check;
}

TEST(SettledCheck, PassesOnlyOnTwoAgreeingReadsAGapApart) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::size_t reads_before_expiry;
        bool ok;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"the same twice", {"A", "A"}, 99, true, {}},
        {"a warning after the first pass", {"A", "bad", "A", "A"}, 99, true, {}},
        {"a value that changes, then holds", {"A", "B", "B", "B"}, 99, true, {}},
        {"a value that keeps changing",
         {"A", "B", "A", "B"},
         4,
         false,
         {"表单在两次读取之间发生变化，税局页面仍在更新"}},
        {"a warning that stays",
         {"bad", "bad", "bad"},
         3,
         false,
         {"页面存在校验提示：税率/征收率未带出"}},
        {"one pass, then the time is up with a warning",
         {"bad", "A", "bad"},
         3,
         false,
         {"页面存在校验提示：税率/征收率未带出"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<test::SteppingClock>();
        Pace pace(PaceSettings{.factor = 0.0, .clock = clock, .uniform = {}}, {});
        std::vector<cdp::WaitClock::TimePoint> read_at;
        const auto check = detail::settled_check(
            pace,
            [&] {
                read_at.push_back(clock->now());
                return read_of(c.reads.at(read_at.size() - 1));
            },
            [&] { return read_at.size() >= c.reads_before_expiry; });
        EXPECT_EQ(check.ok, c.ok);
        EXPECT_EQ(check.errors, c.errors);
        EXPECT_EQ(read_at.size(), c.reads.size());
        if (c.ok) {
            // The deciding two reads lie the gap apart on the pace's clock.
            ASSERT_GE(read_at.size(), 2U);
            EXPECT_GE(read_at.back() - read_at[read_at.size() - 2], STABLE_READ_GAP);
        }
    }
}

}  // namespace
}  // namespace kestrova::taxsite
