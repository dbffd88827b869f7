// A case that cannot run on this machine (a processor without the instructions
// it measures) says so and is skipped; every other error of a case fails the
// whole run, so that a case left broken by another is never taken for a skip.
#pragma once
#include <benchmark/benchmark.h>

#include <string>

inline constexpr char kUnavailableHere[] = "unavailable here: ";

inline void SkipAsUnavailable(benchmark::State& state, const std::string& why) {
    state.SkipWithError((kUnavailableHere + why).c_str());
}
