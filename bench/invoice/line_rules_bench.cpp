// One million recalculate_invoice_line calls over a table of mixed inputs, and the results of the
// table for compare_line_rules.py to diff against Python's decimal module.
//
//   kestrova_invoice_bench --inputs FILE [--results FILE] [benchmark flags]
//
// FILE holds one JSON array per line: [quantity, unit_price, amount, prefer_amount]. With
// --results the program writes the recalculated [quantity, unit_price, amount] and the display
// form of the three input texts per input line, and runs no benchmark.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "invoice/decimal_display.h"
#include "invoice/line_arithmetic.h"

namespace {

using kestrova::invoice::format_decimal_display;
using kestrova::invoice::LineAmounts;
using kestrova::invoice::recalculate_invoice_line;

struct LineInput {
    std::string quantity;
    std::string unit_price;
    std::string amount;
    bool prefer_amount = false;
};

std::vector<LineInput>& inputs() {
    static std::vector<LineInput> table;
    return table;
}

std::vector<LineInput> read_inputs(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::vector<LineInput> table;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        const nlohmann::json row = nlohmann::json::parse(line);
        table.push_back({row.at(0).get<std::string>(), row.at(1).get<std::string>(),
                         row.at(2).get<std::string>(), row.at(3).get<bool>()});
    }
    return table;
}

void write_results(const std::vector<LineInput>& table, const std::string& path) {
    std::ofstream file(path, std::ios::binary);
    for (const LineInput& input : table) {
        const LineAmounts result = recalculate_invoice_line(input.quantity, input.unit_price,
                                                            input.amount, input.prefer_amount);
        file << nlohmann::json::array({result.quantity, result.unit_price, result.amount,
                                       format_decimal_display(input.quantity),
                                       format_decimal_display(input.unit_price),
                                       format_decimal_display(input.amount)})
                    .dump()
             << '\n';
    }
}

void BM_RecalculateInvoiceLine(benchmark::State& state) {
    const std::vector<LineInput>& table = inputs();
    std::size_t next = 0;
    for (auto _ : state) {
        const LineInput& input = table[next];
        LineAmounts result = recalculate_invoice_line(input.quantity, input.unit_price,
                                                      input.amount, input.prefer_amount);
        benchmark::DoNotOptimize(result);
        if (++next == table.size()) next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecalculateInvoiceLine)->Iterations(1'000'000);

}  // namespace

int main(int argc, char** argv) {
    std::string inputs_path;
    std::string results_path;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--inputs" && i + 1 < argc) {
            inputs_path = argv[++i];
        } else if (arg == "--results" && i + 1 < argc) {
            results_path = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (inputs_path.empty()) {
        std::cerr << "usage: " << argv[0] << " --inputs FILE [--results FILE] [benchmark flags]\n";
        return 2;
    }
    inputs() = read_inputs(inputs_path);
    if (inputs().empty()) {
        std::cerr << "no inputs in " << inputs_path << "\n";
        return 2;
    }
    if (!results_path.empty()) {
        write_results(inputs(), results_path);
        return 0;
    }
    int rest_count = static_cast<int>(rest.size());
    benchmark::Initialize(&rest_count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
