// Runs the benchmarks, then prints the registered ratios between their times:
// the ratio of the medians and, with repetitions, the spread of the ratios of
// the runs of each repetition (one process, so both sides saw the same machine).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "bench/bench_skips.h"

namespace {

struct Ratio {
    std::string label, numerator, denominator;
};
std::vector<Ratio>& Ratios() {
    static std::vector<Ratio> ratios;
    return ratios;
}

// Keeps the time per iteration of every run besides printing it.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                samples[run.run_name.str()][run.repetition_index] = run.GetAdjustedRealTime();
            if (run.error_occurred && run.error_message.rfind(kUnavailableHere, 0) != 0) ++failures;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // A run by its name, with or without the "/real_time" suffix; 0 when absent.
    double Time(const std::string& name) const {
        for (const std::string& key : {name, name + "/real_time"}) {
            const auto it = times.find(key);
            if (it != times.end()) return it->second;
        }
        return 0;
    }
    // The runs of every repetition, by repetition.
    const std::map<int64_t, double>* Samples(const std::string& name) const {
        for (const std::string& key : {name, name + "/real_time"}) {
            const auto it = samples.find(key);
            if (it != samples.end()) return &it->second;
        }
        return nullptr;
    }
    std::map<std::string, double> times;
    std::map<std::string, std::map<int64_t, double>> samples;
    int failures = 0;  // runs that ended with an error other than a skip
};

// "  (spread min..max of n)" over the repetitions both sides ran; empty
// without repetitions.
std::string Spread(const RecordingReporter& reporter, const std::string& numerator,
                   const std::string& denominator) {
    const auto* a = reporter.Samples(numerator);
    const auto* b = reporter.Samples(denominator);
    if (!a || !b) return "";
    std::vector<double> ratios;
    for (const auto& [repetition, time] : *a) {
        const auto other = b->find(repetition);
        if (other != b->end() && time > 0 && other->second > 0) ratios.push_back(time / other->second);
    }
    if (ratios.size() < 2) return "";
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    char text[64];
    std::snprintf(text, sizeof text, "  [%.2f..%.2f of %zu]", *low, *high, ratios.size());
    return text;
}

}  // namespace

bool AddBenchRatio(const std::string& label, const std::string& numerator,
                   const std::string& denominator) {
    Ratios().push_back({label, numerator, denominator});
    return true;
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool header = false;
    for (const Ratio& r : Ratios()) {
        const double a = reporter.Time(r.numerator), b = reporter.Time(r.denominator);
        if (a <= 0 || b <= 0) continue;
        if (!header) std::printf("\nRatios (time / time):\n");
        header = true;
        std::printf("  %-58s %6.2f%s   (%s / %s)\n", r.label.c_str(), a / b,
                    Spread(reporter, r.numerator, r.denominator).c_str(), r.numerator.c_str(),
                    r.denominator.c_str());
    }
    benchmark::Shutdown();
    if (reporter.failures > 0) {
        std::fprintf(stderr, "%d benchmark runs failed\n", reporter.failures);
        return 1;
    }
    return 0;
}
