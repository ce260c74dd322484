/*
 * Checks how an instant is written as the site's China time text and which rows of the site's
 * invoice query count as the invoice looked for. Row times are text in that format while the
 * query's window is made of instants, so the two have to agree to the second. The cases vary one
 * listed row against a fixed query, then drop the tax id from the query.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "taxsite/invoice_query.h"

namespace kestrova::taxsite {
namespace {

using namespace std::chrono_literals;

// 2026-07-15 10:04:05 China time.
const core::TimePoint PRESS = std::chrono::sys_days{std::chrono::July / 15 / 2026} + 2h + 4min + 5s;

// Fractions are cut off, not rounded; 14 hours on crosses midnight and moves the date.
TEST(InvoiceQueryMatch, SiteTimeIsChinaTimeToTheSecond) {
    EXPECT_EQ(site_time_text(PRESS), "2026-07-15 10:04:05");
    EXPECT_EQ(site_time_text(PRESS + 999ms), "2026-07-15 10:04:05");
    EXPECT_EQ(site_time_text(PRESS + 14h), "2026-07-16 00:04:05");
}

TEST(InvoiceQueryMatch, OnlyTheSameBuyerTotalAndTimeInTheWindow) {
    // The window opens at 10:04:05.300, yet a row stamped 10:04:05 matches. Row times have whole
    // seconds, so a start compared with its milliseconds would lose an invoice issued in that same
    // second. The end, 10:14:05, is inclusive.
    const InvoiceQuery query{"安徽青禾农产品有限公司",
                             "上海明远贸易有限公司",
                             "91310000MA1MY0001A",
                             "51.85",
                             PRESS + 300ms,
                             PRESS + 10min};
    const QueriedInvoice listed{"26342000002239653842", "2026-07-15 10:04:05",
                                "上海明远贸易有限公司", "91310000MA1MY0001A", "51.85"};
    struct Case {
        const char* what;
        QueriedInvoice row;
        bool matches;
    };
    const auto with = [&listed](auto change) {
        auto row = listed;
        change(row);
        return row;
    };
    const std::vector<Case> cases = {
        {"the same", listed, true},
        {"the window's last second", with([](auto& r) { r.issued_at = "2026-07-15 10:14:05"; }),
         true},
        {"a second before the window", with([](auto& r) { r.issued_at = "2026-07-15 10:04:04"; }),
         false},
        {"a second after the window", with([](auto& r) { r.issued_at = "2026-07-15 10:14:06"; }),
         false},
        {"another day", with([](auto& r) { r.issued_at = "2026-07-16 10:05:00"; }), false},
        {"the total with zeros", with([](auto& r) { r.total_amount = "51.850"; }), true},
        {"another total", with([](auto& r) { r.total_amount = "51.86"; }), false},
        {"a total that is no number", with([](auto& r) { r.total_amount = "—"; }), false},
        {"a longer buyer name", with([](auto& r) { r.buyer_name = "上海明远贸易有限公司分公司"; }),
         false},
        {"the tax id in small letters",
         with([](auto& r) { r.buyer_tax_id = "91310000ma1my0001a"; }), true},
        {"no tax id", with([](auto& r) { r.buyer_tax_id = ""; }), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query_matches(c.row, query), c.matches) << c.what;
    }
    // A missing tax id has to be missing on both sides; it is no wildcard for rows that carry one.
    auto without_tax_id = query;
    without_tax_id.buyer_tax_id = "";
    EXPECT_TRUE(query_matches(with([](auto& r) { r.buyer_tax_id = ""; }), without_tax_id));
    EXPECT_FALSE(query_matches(listed, without_tax_id));
}

}  // namespace
}  // namespace kestrova::taxsite
