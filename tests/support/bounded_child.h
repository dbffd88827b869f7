// Pathological inputs (a nesting far past every limit, a length field that
// claims gigabytes) checked in a child process held to a time, a memory and a
// stack bound: where a guard breaks, one test fails within seconds, instead of
// a test that runs for minutes and takes a gigabyte, or a crash that ends the
// whole test program.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

struct ChildBounds {
    int cpuSeconds = 20;                 // processor time of the child (not slowed by a busy machine)
    int wallSeconds = 240;               // the clock, only for a child that waits instead of working
    size_t memoryBytes = size_t{1} << 30;  // address space beyond what the test program held when it forked
    size_t stackBytes = size_t{8} << 20;   // the stack `work` runs on
};

// Runs `work` in a fork of this test program, on a thread of its own with
// `bounds.stackBytes` of stack, and waits for it. The checks `work` makes
// print their failures in the child's output (this test's output); the result
// fails when any of them failed, or when the child ended otherwise than by
// returning from `work`: a signal (a stack overflow or a bad access), its
// processor time used up, memory refused (an allocation past the bound), or
// the clock.
::testing::AssertionResult RunInBoundedChild(const std::function<void()>& work, const ChildBounds& bounds = {});
