/*
 * Implements the three ways an assignment operator folds an operand into a current value:
 * unlimited, limited on both sides, and limited below only. All arithmetic goes through the
 * wrapping helpers, so a result that overflows wraps modulo 2^64 first, and any clamp then
 * compares the wrapped value.
 */
#include "script/assignment_operators.h"

#include <algorithm>
#include <limits>

namespace {

// Wrapping 64-bit arithmetic: scripts may push values to the ends of the range,
// and the engine must not rely on overflow it cannot define.
int64_t Add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t Mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int64_t Div(int64_t a, int64_t b) {
    // INT64_MIN / -1 is the one quotient that cannot fit, so it returns the dividend unchanged,
    // which is also what wrapping gives.
    if (a == std::numeric_limits<int64_t>::min() && b == -1) return a;
    return a / b;
}

}  // namespace

int64_t ApplyOperator(int32_t op, int64_t current, int64_t operand) {
    switch (op) {
    case 0: return operand;
    case 1: return Add(current, operand);
    case 2: return Sub(current, operand);
    case 3: return Mul(current, operand);
    case 4: return operand == 0 ? current : Div(current, operand);
    default: return current;
    }
}

int64_t ApplyOperatorClamped(int32_t op, int64_t current, int64_t operand, int64_t min, int64_t max) {
    switch (op) {
    case 0: return operand;
    // Add is capped at max only. For example, current 90, operand 20 and max 100 give 100, while a
    // negative operand may go below min.
    case 1: return std::min(Add(current, operand), max);
    case 2: return std::max(Sub(current, operand), min);
    case 3: return std::clamp(Mul(current, operand), min, max);
    case 4: return operand == 0 ? current : std::clamp(Div(current, operand), min, max);
    default: return current;
    }
}

int64_t ApplyOperatorMinClamped(int32_t op, int64_t current, int64_t operand, int64_t min) {
    switch (op) {
    case 0: return operand;
    case 1: return Add(current, operand);
    case 2: return std::max(Sub(current, operand), min);
    case 3: return std::max(Mul(current, operand), min);
    case 4: return operand == 0 ? current : std::max(Div(current, operand), min);
    default: return current;
    }
}
