// The benchmarks' one-core scope keeps a run on the CPUs it was given: a run
// under taskset is pinned to one of its own CPUs, never to one outside them,
// and gets back exactly its own set afterwards, never all of the machine's.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "harness/one_core.h"

namespace {

cpu_set_t ThreadCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof set, &set), 0);
    return set;
}

std::vector<int> CpusOf(const cpu_set_t& set) {
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

cpu_set_t SetOf(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    return set;
}

TEST(BenchOneCore, StaysWithinTheCpusGivenAndGivesThemBack) {
    const std::vector<int> allowed = CpusOf(ThreadCpus());
    ASSERT_FALSE(allowed.empty());
    // As under "taskset -c N" with N the last CPU allowed (not CPU 0 where
    // there are two), and as under a set of two CPUs.
    std::vector<std::vector<int>> givens = {{allowed.back()}};
    if (allowed.size() >= 2) givens.push_back({allowed.front(), allowed.back()});
    for (const std::vector<int>& given : givens) {
        SCOPED_TRACE(testing::PrintToString(given));
        // A thread of its own, so the test program's own CPUs stay as they are.
        std::thread([&] {
            const cpu_set_t givenSet = SetOf(given);
            ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof givenSet, &givenSet), 0);
            {
                OneCoreScope oneCore;
                const std::vector<int> inside = CpusOf(ThreadCpus());
                ASSERT_EQ(inside.size(), 1u);
                EXPECT_TRUE(CPU_ISSET(inside[0], &givenSet)) << "pinned to CPU " << inside[0];
                // A thread made inside the scope runs on the same one CPU.
                std::vector<int> child;
                std::thread([&] { child = CpusOf(ThreadCpus()); }).join();
                EXPECT_EQ(child, inside);
            }
            EXPECT_EQ(CpusOf(ThreadCpus()), given);
        }).join();
    }
}

}  // namespace
