// The lists' search and totals without a display: which rows a typed text and a chosen state
// keep, and what the line under a list says of the shown and ticked rows.
#include <gtest/gtest.h>

#include "ui/logic/history_range.h"
#include "ui/logic/list_search.h"
#include "ui/logic/list_totals.h"

namespace kestrova::ui {
namespace {

model::InvoiceTask task(const std::string& buyer, const std::string& tax_id,
                        const std::string& amount, const std::string& product,
                        const std::string& status = "pending", const std::string& failure = "") {
    model::InvoiceTask made;
    made.task_id = buyer;
    made.buyer_name = buyer;
    made.buyer_tax_id = tax_id;
    made.total_amount = amount;
    made.status = status;
    made.failure_reason = failure;
    made.items = {model::InvoiceLine{
        .product_name = product, .quantity = "1", .unit_price = amount, .amount = amount}};
    return made;
}

std::vector<ListRowKey> seeded_keys() {
    return {
        task_row_key(task("安徽甲贸易有限公司", "91340100MA2QH0001X", "100", "软件开发服务")),
        task_row_key(
            task("上海乙科技有限公司", "91310000MA1FL0002Y", "250.5", "技术咨询", "running")),
        task_row_key(task("安徽丙农业有限公司", "91340200MA2QM0003Z", "20", "有机蔬菜", "pending",
                          "税局页面加载超时")),
    };
}

TEST(ListSearch, TypedWordsAndTheStateKeepTheRightRows) {
    const std::vector<ListRowKey> keys = seeded_keys();
    struct Case {
        const char* keyword;
        std::vector<TaskState> states;
        std::vector<std::size_t> shown;
    };
    const Case cases[] = {
        {"", {}, {0, 1, 2}},
        {"安徽", {}, {0, 2}},
        {"91310000ma1fl", {}, {1}},  // a tax id in any letter case
        {"250.50", {}, {1}},         // the amount as money
        {"250.5", {}, {1}},          // as stored
        {"100.00", {}, {0}},
        {"蔬菜", {}, {2}},            // a product
        {"安徽\u3000蔬菜", {}, {2}},  // a full-width blank separates words
        {"  安徽   软件 ", {}, {0}},
        {"", {TaskState::failed}, {2}},
        {"", {TaskState::issuing}, {1}},
        {"安徽", {TaskState::waiting}, {0}},
        {"上海", {TaskState::held}, {}},
        {"不存在", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter_rows(keys, {c.keyword, c.states}), c.shown) << c.keyword;
    }
}

TEST(ListTotals, CountAndSumOfTheShownAndTheTickedRows) {
    const std::vector<ListRowKey> keys = seeded_keys();
    const ListTotals all =
        list_totals(keys, {0, 1, 2}, [](std::size_t index) { return index == 1; });
    EXPECT_EQ(all.shown, 3U);
    EXPECT_EQ(all.shown_cents, 37050);
    EXPECT_EQ(list_totals_text(all), "共 3 条，合计 ¥370.50    已选 1 条，合计 ¥250.50");
    EXPECT_EQ(list_totals_text(list_totals(keys, {}, {})),
              "共 0 条，合计 ¥0.00    已选 0 条，合计 ¥0.00");

    // Amounts are summed in fen, exactly: 0.1 + 0.2 is 0.30.
    const std::vector<ListRowKey> small = {task_row_key(task("a", "", "0.1", "x")),
                                           task_row_key(task("b", "", "0.2", "x")),
                                           task_row_key(task("c", "", "不是金额", "x"))};
    EXPECT_EQ(list_totals(small, {0, 1, 2}, {}).shown_cents, 30);
    const std::pair<std::int64_t, const char*> shown[] = {
        {0, "¥0.00"}, {5, "¥0.05"}, {-120, "¥-1.20"}, {123456789, "¥1234567.89"}};
    for (const auto& [cents, text] : shown) EXPECT_EQ(cents_text(cents), text);
    EXPECT_EQ(amount_cents("51.855"), 5186);
    EXPECT_EQ(amount_cents("1E+30"), 0);  // beyond any invoice: not summed
}

TEST(HistoryRange, ChosenDaysAreChinaDaysInUtc) {
    using namespace std::chrono;
    const ChinaDay today{year(2026), month(3), day(2)};
    const ChinaDay first{year(2026), month(2), day(27)};
    const ChinaDay last{year(2026), month(1), day(5)};
    struct Case {
        DayRangeChoice choice;
        const char* from;
        const char* before;
    };
    const Case cases[] = {
        {DayRangeChoice::all, "", ""},
        {DayRangeChoice::today, "2026-03-01 16:00:00", "2026-03-02 16:00:00"},
        // Today and the six days before, across the end of February.
        {DayRangeChoice::last_7_days, "2026-02-23 16:00:00", "2026-03-02 16:00:00"},
        {DayRangeChoice::this_month, "2026-02-28 16:00:00", "2026-03-02 16:00:00"},
        // Given backwards, turned round.
        {DayRangeChoice::chosen, "2026-01-04 16:00:00", "2026-02-27 16:00:00"},
    };
    for (const Case& c : cases) {
        store::HistoryFilter filter;
        apply_day_range(day_range(c.choice, today, first, last), filter);
        EXPECT_EQ(filter.finished_from, c.from) << c.from;
        EXPECT_EQ(filter.finished_before, c.before) << c.before;
    }
    // 16:00 UTC is already the next day in China.
    EXPECT_EQ(day_text(china_day(sys_days(ChinaDay{year(2026), month(12), day(31)}) + hours(16))),
              "2027-01-01");
    EXPECT_EQ(day_text(china_day(sys_days(ChinaDay{year(2026), month(12), day(31)}) + hours(15))),
              "2026-12-31");
    EXPECT_EQ(history_statuses({}), std::vector<std::string>{});
    EXPECT_EQ(history_statuses({TaskState::issued}), std::vector<std::string>{"success"});
    EXPECT_EQ(history_statuses({TaskState::failed, TaskState::other}),
              (std::vector<std::string>{"failed", "cancelled", "need_manual"}));
    // A state no finished task has keeps nothing, never everything.
    EXPECT_EQ(history_statuses({TaskState::waiting}).size(), 1U);
}

}  // namespace
}  // namespace kestrova::ui
