// Runs the benchmarks, then prints the registered ratios between their times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"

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
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedRealTime();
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
    std::map<std::string, double> times;
};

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
        std::printf("  %-58s %6.2f   (%s / %s)\n", r.label.c_str(), a / b,
                    r.numerator.c_str(), r.denominator.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
