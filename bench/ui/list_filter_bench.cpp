// The lists' search on 100,000 rows: one keystroke is one filter over the rows' keys plus the
// totals of what it keeps. The aim is under 50 ms per keystroke; the counters print the time of
// each keystroke and how many rows it kept.
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/logic/list_search.h"
#include "ui/logic/list_totals.h"

namespace {

namespace ui = kestrova::ui;

// The benchmark's name repeats this number, so change both together.
constexpr std::size_t ROWS = 100000;

// The rows are built on the first call and shared by all the benchmarks below. Only the keys are
// kept; each task is dropped once its key is made.
const std::vector<ui::ListRowKey>& keys() {
    static const std::vector<ui::ListRowKey> made = [] {
        const char* const cities[] = {"安徽", "上海", "江苏", "浙江", "北京"};
        const char* const products[] = {"软件开发服务", "技术咨询", "有机蔬菜", "办公用品"};
        std::vector<ui::ListRowKey> rows;
        rows.reserve(ROWS);
        // The cycles of 5 cities and 4 products share no factor, so all 20 pairs occur, each in
        // 5,000 rows.
        for (std::size_t index = 0; index < ROWS; ++index) {
            kestrova::model::InvoiceTask task;
            task.task_id = "t-" + std::to_string(index);
            task.buyer_name =
                std::string(cities[index % 5]) + "购方" + std::to_string(index) + "有限公司";
            // Starting at 100000 keeps the suffix at six digits up to the last row, 199999.
            task.buyer_tax_id = "91340100MA2Q" + std::to_string(100000 + index);
            // The decimals are not padded: row 5 gets "5.5", row 12345 gets "2345.45".
            task.total_amount = std::to_string(index % 5000) + "." + std::to_string(index % 100);
            task.status = index % 7 == 0 ? "running" : "pending";
            if (index % 11 == 0) task.failure_reason = "税局页面加载超时";
            task.items = {kestrova::model::InvoiceLine{.product_name = products[index % 4],
                                                       .quantity = "1",
                                                       .unit_price = task.total_amount,
                                                       .amount = task.total_amount}};
            rows.push_back(ui::task_row_key(task));
        }
        return rows;
    }();
    return made;
}

// What the merchant types, one keystroke at a time.
void BM_KeystrokeOn100000Rows(benchmark::State& state, const char* typed,
                              std::vector<ui::TaskState> chosen) {
    // Fetched before the timed loop, so building the rows is not counted as part of a keystroke.
    const std::vector<ui::ListRowKey>& rows = keys();
    std::size_t kept = 0;
    for (auto _ : state) {
        const std::vector<std::size_t> shown = ui::filter_rows(rows, {typed, chosen});
        const ui::ListTotals totals = ui::list_totals(rows, shown, {});
        // Without this the compiler could drop the totals, whose value is not used otherwise.
        benchmark::DoNotOptimize(totals);
        kept = shown.size();
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["kept"] = static_cast<double>(kept);
}

BENCHMARK_CAPTURE(BM_KeystrokeOn100000Rows, empty_box, "", std::vector<ui::TaskState>{})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeystrokeOn100000Rows, one_character, "安", std::vector<ui::TaskState>{})
    ->Unit(benchmark::kMillisecond);
// Two rows have a buyer name starting like this, 12340 and 12345.
BENCHMARK_CAPTURE(BM_KeystrokeOn100000Rows, buyer_name, "安徽购方1234",
                  std::vector<ui::TaskState>{})
    ->Unit(benchmark::kMillisecond);
// Typed in lower case, while the rows hold "MA2Q" in capitals. The last 100 rows have tax ids with
// these characters.
BENCHMARK_CAPTURE(BM_KeystrokeOn100000Rows, tax_id, "91340100ma2q1999",
                  std::vector<ui::TaskState>{})
    ->Unit(benchmark::kMillisecond);
// Twenty rows have an amount starting like this, one in every 5,000, each 4999.99.
BENCHMARK_CAPTURE(BM_KeystrokeOn100000Rows, amount, "4999.", std::vector<ui::TaskState>{})
    ->Unit(benchmark::kMillisecond);
// Both words occur together in every twentieth row, 5,000 in all, and 455 of those also carry a
// failure reason.
BENCHMARK_CAPTURE(BM_KeystrokeOn100000Rows, two_words_and_state, "安徽 软件",
                  std::vector<ui::TaskState>{ui::TaskState::failed})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
