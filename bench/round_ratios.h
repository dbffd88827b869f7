// Benches that take a target and its references in turn, round after round,
// time each piece of work the same way and report each ratio's rounds alike.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// The median of `values` (the mean of the middle two for an even count); 0
// for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The wall-clock seconds `work` takes.
template <class Work>
double SecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of the rounds' ratios as counter `name`, their extremes as
// `name`_min and `name`_max.
inline void SetRoundRatioCounters(benchmark::State& state, const std::string& name, const std::vector<double>& ratios) {
    if (ratios.empty()) return;
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    state.counters[name] = Median(ratios);
    state.counters[name + "_min"] = *low;
    state.counters[name + "_max"] = *high;
}
