#pragma once

// Two measurements taken in turn in one run, so that a machine that gets busier or quieter
// halfway changes both alike: round by round the order alternates (anchor first, then the
// measured work first), and each side's figure is the median of its rounds. A round answers the
// seconds it measured, so that it can leave its own set-up out.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kestrova::bench {

inline constexpr int MIN_ROUNDS = 5;

using Round = std::function<double()>;

struct SideBySide {
    double anchor_seconds = 0;
    double measured_seconds = 0;
    double ratio() const { return anchor_seconds > 0 ? measured_seconds / anchor_seconds : 0; }
};

inline double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The seconds the work takes.
template <typename Work>
double seconds_of(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline SideBySide compare_rounds(const Round& anchor, const Round& measured, int rounds) {
    std::vector<double> anchor_times;
    std::vector<double> measured_times;
    rounds = std::max(rounds, MIN_ROUNDS);
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            anchor_times.push_back(anchor());
            measured_times.push_back(measured());
        } else {
            measured_times.push_back(measured());
            anchor_times.push_back(anchor());
        }
    }
    return {median_of(anchor_times), median_of(measured_times)};
}

// One line: "<what>: <measured> ms, <anchor name> <anchor> ms, ratio 1.07x (goal <= 1.2x)".
inline void print_side_by_side(const std::string& what, const std::string& anchor_name,
                               const SideBySide& result, double goal) {
    std::printf("%s: %.3f ms, %s %.3f ms, ratio %.2fx (goal <= %.2fx)%s\n", what.c_str(),
                result.measured_seconds * 1e3, anchor_name.c_str(), result.anchor_seconds * 1e3,
                result.ratio(), goal, result.ratio() <= goal ? "" : "  MISSED");
    std::fflush(stdout);
}

inline SideBySide run_side_by_side(const std::string& what, const std::string& anchor_name,
                                   const Round& anchor, const Round& measured, int rounds,
                                   double goal) {
    const SideBySide result = compare_rounds(anchor, measured, rounds);
    print_side_by_side(what, anchor_name, result, goal);
    return result;
}

}  // namespace kestrova::bench
