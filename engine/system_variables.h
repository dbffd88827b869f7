// System variables: the numbers below 1000, read from the engine's state at the
// moment of the read, a few of them writable. They reach the scripts through
// gSystemVariableHooks (script/variables.h), installed by the start-up.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kEngineVersionNumber = 474;
// The highest integer system variable with a value.
inline constexpr uint32_t kLastIntSystemVariable = 525;

int64_t ReadSystemVariableInt(uint32_t number, int64_t element);
double ReadSystemVariableDouble(uint32_t number, int64_t element);
// Writes at most kScriptTextCapacity bytes with the NUL into `out`.
void ReadSystemVariableString(uint32_t number, int64_t element, char* out);
// 0 written; -1 the number cannot be written (the caller reports 101150); -2
// the value was refused and reported.
int WriteSystemVariableInt(uint32_t number, int64_t element, int64_t value);
int WriteSystemVariableString(uint32_t number, int64_t element, const char* text, size_t length);

// Puts the functions above into gSystemVariableHooks.
void InstallSystemVariableHooks();
