// Counts the heap bytes in use while a test runs a piece of code, to show how
// much a decoder asks for beyond the picture it makes. The test program's
// malloc family is wrapped for this (or, in the sanitizer build, the
// sanitizer's allocation hooks are used), so the meter sees what libraries such
// as libjpeg allocate as well as our own code.
#pragma once
#include <cstddef>
#include <cstdint>

// Starts a measurement: the peak is taken relative to the bytes in use now.
void StartAllocationMeter();
// The most bytes in use at one moment since StartAllocationMeter, beyond those
// in use when it started.
int64_t PeakAllocatedBytes();
