// Ratios between benchmark results, printed after all benchmarks have run: each
// names two benchmark runs and what their ratio means.
#pragma once
#include <string>

// Registers "label: numerator / denominator" for the final report.
bool AddBenchRatio(const std::string& label, const std::string& numerator,
                   const std::string& denominator);
