// One step sequence of the tax-site flows, repeated on a local page: find by text, read text, find
// by XPath, click, type 20 characters, evaluate. Needs a running browser: KESTROVA_BENCH_PORT (its
// debugging port) and KESTROVA_BENCH_URL (the bench page), as compare_puppeteer.sh sets them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cdp/browser.h"
#include "cdp/endpoints.h"
#include "cdp/tab.h"

namespace {

using namespace std::chrono_literals;
using kestrova::cdp::Locator;

std::shared_ptr<kestrova::cdp::Tab> open_bench_page(kestrova::cdp::Browser& browser,
                                                    const std::string& url) {
    const auto pages =
        kestrova::cdp::page_targets(kestrova::cdp::list_targets(browser.port(), 1500ms));
    if (pages.empty()) throw std::runtime_error("no page target");
    auto tab = browser.tab(pages.front().id);
    tab->call("Page.navigate", {{"url", url}});
    while (tab->evaluate("document.readyState === 'complete' && location.href") != url) {
        std::this_thread::sleep_for(10ms);
    }
    return tab;
}

// Runs one sequence per iteration on the bench page and reports its median and 90th percentile.
template <typename Sequence>
void run_sequences(benchmark::State& state, Sequence&& sequence) {
    const char* port = std::getenv("KESTROVA_BENCH_PORT");
    const char* url = std::getenv("KESTROVA_BENCH_URL");
    if (port == nullptr || url == nullptr) {
        state.SkipWithError("KESTROVA_BENCH_PORT and KESTROVA_BENCH_URL are not set");
        return;
    }
    auto browser = kestrova::cdp::Browser::attach(std::atoi(port));
    auto tab = open_bench_page(*browser, url);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sequence(*tab);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros.empty() ? 0.0 : micros[micros.size() / 2];
    state.counters["p90_us"] = micros.empty() ? 0.0 : micros[micros.size() * 9 / 10];
}

void BM_StepSequence(benchmark::State& state) {
    run_sequences(state, [](kestrova::cdp::Tab& tab) {
        auto hall = tab.find(Locator::text_contains("发票业务"), 1s);
        benchmark::DoNotOptimize(hall->text());
        auto target =
            tab.find(Locator::xpath("//tr[contains(@class, \"el-table__row\")]/td[2]"), 1s);
        tab.find(Locator::css("#go"), 1s)->click();
        tab.find(Locator::css("#name"), 1s)->type("abcdefghij0123456789");
        benchmark::DoNotOptimize(tab.evaluate("document.title"));
        benchmark::DoNotOptimize(target);
    });
}
BENCHMARK(BM_StepSequence)->Iterations(500)->Unit(benchmark::kMicrosecond);

// Element operations alone, without real input events (which wait for the browser's next frame):
// the page-side helpers and handle bookkeeping dominate here, as in the tax-site steps' look-ups.
void BM_ElementOperations(benchmark::State& state) {
    run_sequences(state, [](kestrova::cdp::Tab& tab) {
        auto hall = tab.find(Locator::text_contains("发票业务"), 1s);
        benchmark::DoNotOptimize(hall->text());
        benchmark::DoNotOptimize(hall->is_displayed());
        auto row = tab.find(Locator::css("tr.el-table__row"), 1s);
        benchmark::DoNotOptimize(row->descendant(Locator::tag("td")));
        auto input = tab.find(Locator::attribute_equals("placeholder", "请输入"), 1s);
        benchmark::DoNotOptimize(input->value());
        benchmark::DoNotOptimize(input->attribute("id"));
        benchmark::DoNotOptimize(tab.find(Locator::css("#go"), 1s)
                                     ->synthetic_click(kestrova::cdp::SyntheticClick::Short));
    });
}
BENCHMARK(BM_ElementOperations)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
