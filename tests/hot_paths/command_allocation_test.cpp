// The integer path of a command must not touch the heap: a counted loop that
// adds to an integer variable and a ten-operator integer expression run with a
// replaced global operator new that counts every allocation of this program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "script/expression_evaluator.h"
#include "script/variables.h"
#include "tools/lib/expression_compiler.h"
#include "tools/lib/in_memory_scripts.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
volatile char gSink;

void* CountedAllocation(size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

// Counts the allocations made while `body` runs.
template <class Body>
long CountAllocations(Body body) {
    gAllocations = 0;
    gCounting = true;
    body();
    gCounting = false;
    return gAllocations.load();
}
}  // namespace

void* operator new(size_t size) { return CountedAllocation(size); }
void* operator new[](size_t size) { return CountedAllocation(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAllocation(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(CommandAllocation, CountingSeesAllocations) {
    // The replacement is in force: a string too long for its inline buffer allocates.
    EXPECT_GE(CountAllocations([] {
                  std::string s(100, 'x');
                  gSink = s[50];
              }),
              1);
}

TEST(CommandAllocation, CountedIntegerLoopDoesNotAllocate) {
    std::string error;
    ASSERT_TRUE(PrepareSystemScript(R"(
global int $1000 = 0
global int $1001[4] = 0
:SYSTEM_START
  loop 1000
    $1000 += 1
    $1001[$1000 % 4] = $1001[$1000 % 4] * 3 - $1000 / 2
    if $1000 > 10 && $1001[1] != 7
      $1001[0] ^= 5
    end
  end
  Wait frames=1
)",
                                    &error))
        << error;
    RunSystemScriptPass();  // the first pass may allocate what is kept for later ones
    ASSERT_EQ(GetElementInt(1000, 0), 1000);
    const long allocations = CountAllocations([] {
        for (int pass = 0; pass < 5; ++pass) {
            SetElementInt(1000, 0, 0);
            RunSystemScriptPass();
        }
    });
    EXPECT_EQ(GetElementInt(1000, 0), 1000);
    EXPECT_EQ(allocations, 0);
    ReleaseSystemScript();
}

TEST(CommandAllocation, IntegerExpressionDoesNotAllocate) {
    CreateVariableTable(1001);
    SetVariableShape(1000, kVariableInt, 0, nullptr);
    AllocIntVariable(1000, 37);
    VariableNames names;
    names.types[1000] = kVariableInt;
    CompiledExpression compiled;
    std::string error;
    ASSERT_TRUE(CompileExpression("$1000 * 3 + 7 - $1000 / 2 % 5 + (4 ^ $1000) & 255 | 16 - 1", names, &compiled, &error))
        << error;
    const uint32_t length = static_cast<uint32_t>(compiled.code.size());
    int64_t value = 0;
    const long allocations = CountAllocations([&] {
        for (int k = 0; k < 1000; ++k) value = EvalExprInt(compiled.code.data(), length);
    });
    EXPECT_EQ(value, ((37 * 3 + 7 - 37 / 2 % 5 + (4 ^ 37)) & 255) | 15);
    EXPECT_EQ(allocations, 0);
    CreateVariableTable(0);
}

}  // namespace
