#include <gtest/gtest.h>

#include "taxsite/reconciliation_match.h"

namespace kestrova::taxsite {
namespace {

ReconciliationCandidate row(const char* number, const char* claimed_by = "") {
    return {number, "2026-07-15 10:04:05", "51.85", claimed_by};
}

TEST(ReconciliationMatch, DecidesByCountAndClaims) {
    using V = ReconciliationVerdict;
    struct Case {
        const char* what;
        std::vector<ReconciliationCandidate> listed;
        V verdict;
        const char* number;
        std::size_t candidates;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"none listed", {}, V::NotFound, "", 0, "税局未查到该发票（查询于 2026-07-15 10:30:00）"},
        {"one unclaimed",
         {row("26342000002239653842")},
         V::Complete,
         "26342000002239653842",
         0,
         "已在税局查到发票，自动核实：26342000002239653842"},
        {"one the task carries itself",
         {row("26342000002239653842", "task-7")},
         V::Complete,
         "26342000002239653842",
         0,
         "已在税局查到发票，自动核实：26342000002239653842"},
        {"one another task carries",
         {row("26342000002239653842", "task-3")},
         V::ChooseCandidate,
         "",
         1,
         "税局查到的发票已由其他任务登记，请核对后选择"},
        {"two unclaimed",
         {row("26342000002239653843"), row("26342000002239653842")},
         V::ChooseCandidate,
         "",
         2,
         "税局查到 2 张可能的发票，请核对后选择"},
        // One free row beside another task's is no proof: the merchant picks.
        {"one free, one another task's",
         {row("26342000002239653843"), row("26342000002239653842", "task-3")},
         V::ChooseCandidate,
         "",
         2,
         "税局查到 2 张可能的发票，请核对后选择"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto decision = decide_reconciliation(c.listed, "task-7", "2026-07-15 10:30:00");
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.invoice_number, c.number);
        EXPECT_EQ(decision.candidates.size(), c.candidates);
        EXPECT_EQ(decision.message, c.message);
    }
}

TEST(ReconciliationMatch, CandidatesKeepTheSitesRowsInOrder) {
    const std::vector<ReconciliationCandidate> listed = {
        {"26342000002239653843", "2026-07-15 10:05:00", "51.85", ""},
        {"26342000002239653842", "2026-07-15 10:04:05", "51.85", "task-3"}};
    const auto decision = decide_reconciliation(listed, "task-7", "2026-07-15 10:30:00");
    ASSERT_EQ(decision.candidates.size(), 2u);
    EXPECT_EQ(decision.candidates[0].invoice_number, "26342000002239653843");
    EXPECT_EQ(decision.candidates[1].issued_at, "2026-07-15 10:04:05");
    EXPECT_EQ(decision.candidates[1].claimed_by_task, "task-3");
}

}  // namespace
}  // namespace kestrova::taxsite
