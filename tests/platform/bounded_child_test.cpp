// The bounded child the pathological-input tests run in: each way a broken
// guard shows (endless work, endless recursion, a huge allocation, a failed
// check) fails the one test within seconds, and the test program goes on.
// (The children's own failing checks print their failures above the result.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tests/support/bounded_child.h"

namespace {

// Recursion that no compiler turns into a loop: every level keeps a page of
// its own on the stack. Returns `levels`.
int Deeper(int levels) {
    volatile char page[4096];
    page[0] = 1;
    return levels <= 0 ? 0 : Deeper(levels - 1) + page[0];
}

TEST(BoundedChild, WorkWithinItsBoundsPassesAndItsChecksCount) {
    EXPECT_TRUE(RunInBoundedChild([] { EXPECT_EQ(Deeper(1000), 1000); }));
    const ::testing::AssertionResult failed = RunInBoundedChild([] { EXPECT_EQ(1, 2) << "(a check meant to fail)"; });
    EXPECT_FALSE(failed);
    EXPECT_NE(std::string(failed.message()).find("checks failed"), std::string::npos) << failed.message();
}

TEST(BoundedChild, EachBoundEndsTheChildQuickly) {
    ChildBounds bounds;
    bounds.cpuSeconds = 1;
    bounds.memoryBytes = size_t{64} << 20;
    bounds.stackBytes = size_t{1} << 20;
    struct Case {
        const char* what;
        std::function<void()> work;
        const char* says;
        // What the end may say instead: a sanitizer reports a stack overflow
        // itself and ends with its own code, unless its report used up the
        // processor time first.
        const char* orSays;
        // Processor time the child is given. A sanitizer's report of the refused
        // allocation reads the program's debug information, which alone took
        // more than a second in the sanitizer build.
        int cpuSeconds = 1;
    };
    const Case cases[] = {
        {"endless work",
         [] {
             volatile unsigned spin = 0;
             while (true) spin = spin + 1;
         },
         "processor time", "processor time"},
        {"endless recursion", [] { EXPECT_GT(Deeper(1 << 30), 0); }, "signal", "a sanitizer's report"},
        {"a huge allocation",
         [] {
             char* block = new char[size_t{1} << 30];
             std::memset(block, 1, size_t{1} << 30);
             EXPECT_EQ(block[12345], 1);
             delete[] block;
         },
         "refused", "refused", 30},
    };
    for (const Case& c : cases) {
        bounds.cpuSeconds = c.cpuSeconds;
        const auto start = std::chrono::steady_clock::now();
        const ::testing::AssertionResult ended = RunInBoundedChild(c.work, bounds);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(ended) << c.what;
        const std::string said = ended.message();
        EXPECT_TRUE(said.find(c.says) != std::string::npos || said.find(c.orSays) != std::string::npos)
            << c.what << ": " << said;
        // The clock may run longer than the processor time on a busy machine.
        EXPECT_LT(took, std::chrono::seconds(90)) << c.what;
    }
}

}  // namespace
