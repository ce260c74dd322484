// A run of varied tasks on the tax-site sandbox at pace 0, one after the other on one tab: single,
// three- and ten-line invoices, with and without a remark, for two sellers (so that the flow
// switches the taxpayer between them; the first task after a switch carries its time). Prints the
// time per invoice by kind and writes what each
// task asked for and the invoice number it got to KESTROVA_BENCH_DIR/expected.json, which
// check_tasks_bench.py compares with the sandbox's issued invoices. run_taxsite_bench.sh sets
// the environment (see taxsite_flow_bench.cpp); KESTROVA_BENCH_INVOICES is the number of tasks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_site.h"
#include "taxsite/flow_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

// The name becomes the line's product name. The option becomes its search keyword, and
// expectation() later records it as the project name.
struct CatalogueItem {
    const char* name;
    const char* option;
    const char* unit;
};

// make_task() takes the line number modulo the size of items, so a seller needs at least one item.
struct Seller {
    const char* name;
    std::vector<CatalogueItem> items;
};

// Kind::seller indexes this list by position, so reordering the sellers changes which one each
// kind invoices for. The table is built once on the first call, so references into it stay valid
// for the whole run.
const std::vector<Seller>& sellers() {
    static const std::vector<Seller> all = {
        {"安徽青禾农产品有限公司",
         {{"蔬菜", "*蔬菜*蔬菜", "千克"},
          {"西红柿", "*蔬菜*西红柿", "千克"},
          {"苹果", "*水果*苹果", "箱"},
          {"大米", "*谷物*大米", "袋"}}},
        {"合肥启明信息技术有限公司",
         {{"软件开发服务", "*信息技术服务*软件开发服务", "项"},
          {"现代服务", "*现代服务*现代服务", "项"},
          {"咨询服务", "*现代服务*咨询服务", "次"}}},
    };
    return all;
}

// The seller is a zero-based index into sellers(), shown one-based in the name. The name is also
// the key that groups the timings, so two kinds with the same text would share one row of the
// report: {3, true, 0} gives "3 lines with remark, seller 1".
struct Kind {
    int lines;
    bool remark;
    std::size_t seller;
    std::string name() const {
        return fmt::format("{} line{}{}, seller {}", lines, lines == 1 ? "" : "s",
                           remark ? " with remark" : "", seller + 1);
    }
};

// Every combination, six for one seller, then six for the other.
const std::vector<Kind>& kinds() {
    // The order keeps seller switches rare: tasks 1 to 6 use the first seller, 7 to 12 the second,
    // and task 13 switches back. A run of fewer than seven tasks never reaches the second seller.
    static const std::vector<Kind> all = {
        {1, false, 0}, {3, true, 0}, {10, false, 0}, {1, true, 0}, {3, false, 0}, {10, true, 0},
        {1, false, 1}, {3, true, 1}, {10, false, 1}, {1, true, 1}, {3, false, 1}, {10, true, 1},
    };
    return all;
}

// The remainder is padded to two digits, so 1005 becomes "10.05" and not "10.5". It expects a
// non-negative amount, since a negative remainder would carry its own sign.
std::string cents_text(long cents) { return fmt::format("{}.{:02}", cents / 100, cents % 100); }

// The result depends on n and the kind alone, so a repeated run asks for the same invoices. The
// buyer alternates with n, and so does the remark in kinds(), so a given kind meets the same buyer
// every time it comes round.
kestrova::model::InvoiceTask make_task(int n, const Kind& kind) {
    const Seller& seller = sellers()[kind.seller];
    kestrova::model::InvoiceTask task;
    task.task_id = fmt::format("bench-{}", n);
    task.buyer_name = n % 2 ? "上海明远贸易有限公司" : "杭州拾光文化传媒有限公司";
    task.buyer_tax_id = n % 2 ? "91310000MA1MY0001A" : "91330100MA2SG0002B";
    task.invoice_subject_name = seller.name;
    task.invoice_subject_bank_name = "中国银行芜湖分行";
    task.invoice_subject_bank_account = "6216600000000001";
    if (kind.remark) task.note = fmt::format("合同编号：HT-2026-{:04}", n);
    long total = 0;
    for (int i = 0; i < kind.lines; ++i) {
        const CatalogueItem& item = seller.items[static_cast<std::size_t>(i) % seller.items.size()];
        // Each line of a task gets its own amount, which tells repeated items apart. For n = 2 the
        // three lines are 1074, 1187 and 1300 cents, 35.61 in total. Whole cents keep the total
        // exactly equal to the sum of the lines.
        const long cents = 1000 + 37L * n + 113L * i;
        total += cents;
        // The unit price stays empty, so a line gives only its quantity (1, 2, 3, then 1 again)
        // and its amount. Just the odd lines have a spec.
        task.items.push_back({.product_name = item.name,
                              .search_keyword = item.option,
                              .spec = i % 2 ? fmt::format("规格{}", i) : "",
                              .unit = item.unit,
                              .quantity = std::to_string(i % 3 + 1),
                              .unit_price = "",
                              .amount = cents_text(cents)});
    }
    task.total_amount = cents_text(total);
    return task;
}

nlohmann::json expectation(const kestrova::model::InvoiceTask& task, const std::string& number) {
    // An explicit array, because a default json value is null and would be written as null if
    // nothing were added.
    nlohmann::json lines = nlohmann::json::array();
    for (const auto& item : task.items) {
        lines.push_back({{"project_name", item.search_keyword},
                         {"spec", item.spec},
                         {"unit", item.unit},
                         {"quantity", item.quantity},
                         {"amount", item.amount}});
    }
    return {{"task_id", task.task_id},
            {"invoice_number", number},
            {"seller", task.invoice_subject_name},
            {"buyer_name", task.buyer_name},
            {"buyer_tax_id", task.buyer_tax_id},
            {"note", task.note},
            {"total_amount", task.total_amount},
            {"lines", lines}};
}

}  // namespace

// Exits with 0 only if every task was issued; a failed task or an error outside the tasks gives 1.
int main() {
    try {
        const int count = kestrova::bench::number_or("KESTROVA_BENCH_INVOICES", 50);
        const std::filesystem::path dir(kestrova::bench::required("KESTROVA_BENCH_DIR"));
        // An output stream does not create missing directories, so this has to come before
        // expected.json is written.
        std::filesystem::create_directories(dir);
        const auto tab = kestrova::bench::open_sandbox_form();
        kestrova::taxsite::TaxSiteFlowOptions options;
        options.pace.factor = 0.0;

        nlohmann::json expected = nlohmann::json::array();
        std::map<std::string, std::vector<double>> seconds_by_kind;
        std::vector<double> all_seconds;
        std::vector<std::string> failures;
        const auto run_start = Clock::now();
        for (int n = 1; n <= count; ++n) {
            const Kind& kind = kinds()[static_cast<std::size_t>(n - 1) % kinds().size()];
            const auto task = make_task(n, kind);
            const auto start = Clock::now();
            // A task that throws is noted and the run goes on with the next one on the same tab.
            // It adds neither a time nor an entry in expected.json.
            try {
                const auto result = kestrova::taxsite::run_tax_site_flow(
                    tab, task, dir / "pdf",
                    [&](const std::string& line) {
                        if (std::getenv("KESTROVA_BENCH_TRACE")) {
                            std::fprintf(
                                stderr, "%.0f %s\n",
                                std::chrono::duration<double, std::milli>(Clock::now() - start)
                                    .count(),
                                line.c_str());
                        }
                    },
                    {}, options);
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                seconds_by_kind[kind.name()].push_back(seconds);
                all_seconds.push_back(seconds);
                expected.push_back(expectation(task, result.invoice_number));
                std::fprintf(stderr, "%s (%s): %.2f s\n", task.task_id.c_str(), kind.name().c_str(),
                             seconds);
            } catch (const std::exception& error) {
                failures.push_back(
                    fmt::format("{} ({}): {}", task.task_id, kind.name(), error.what()));
            }
        }
        const double run_seconds = std::chrono::duration<double>(Clock::now() - run_start).count();
        std::ofstream(dir / "expected.json") << expected.dump(1);

        std::printf("%-34s %6s %12s %12s\n", "kind", "tasks", "median s", "max s");
        // The map sorts by text, so the ten-line kinds print before the three-line ones. A kind
        // gets a row only once one of its tasks succeeds, so values is not empty and max_element
        // can be dereferenced.
        for (const auto& [name, values] : seconds_by_kind) {
            std::printf("%-34s %6zu %12.2f %12.2f\n", name.c_str(), values.size(),
                        kestrova::bench::median(values),
                        *std::max_element(values.begin(), values.end()));
        }
        // The first invoice is the first that succeeded, which need not be task 1. The total time
        // also includes the failed tasks.
        std::printf(
            "%d tasks in %.1f s: %zu issued, %zu failed; first invoice %.2f s, median %.2f s\n",
            count, run_seconds, all_seconds.size(), failures.size(),
            all_seconds.empty() ? 0.0 : all_seconds.front(), kestrova::bench::median(all_seconds));
        for (const auto& failure : failures) std::printf("failed: %s\n", failure.c_str());
        return failures.empty() ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench failed: %s\n", error.what());
        return 1;
    }
}
