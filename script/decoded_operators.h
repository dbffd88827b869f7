// The integer meaning of the decoded form's two-operand operators, shared by the
// runner and by the decoder's folding of constant operands, so a folded constant
// is exactly what the run would have computed. None of them can fail: division
// and remainder by 0 give 0 and every overflow wraps, as in the evaluator.
#pragma once
#include <cstdint>

#include "script/decoded_expression.h"

inline int64_t DecodedWrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t DecodedWrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t DecodedWrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// INT64_MIN / -1 wraps instead of trapping.
inline int64_t DecodedDivide(int64_t a, int64_t b) { return b == 0 ? 0 : b == -1 ? DecodedWrapSub(0, a) : a / b; }
inline int64_t DecodedRemainder(int64_t a, int64_t b) { return (b == 0 || b == -1) ? 0 : a % b; }

// Every operator as X(name, expression over the left operand a and the right b),
// in DecodedOpCode order.
#define DECODED_BINARY_OPERATORS(X)                          \
    X(kAdd, DecodedWrapAdd(a, b))                            \
    X(kSubtract, DecodedWrapSub(a, b))                       \
    X(kMultiply, DecodedWrapMul(a, b))                       \
    X(kDivide, DecodedDivide(a, b))                          \
    X(kRemainder, DecodedRemainder(a, b))                    \
    X(kBitAnd, a & b)                                        \
    X(kBitOr, a | b)                                         \
    X(kBitXor, a ^ b)                                        \
    X(kLogicalAnd, (a != 0 && b != 0) ? 1 : 0)               \
    X(kLogicalOr, (a != 0 || b != 0) ? 1 : 0)                \
    X(kEqual, a == b ? 1 : 0)                                \
    X(kNotEqual, a != b ? 1 : 0)                             \
    X(kGreater, a > b ? 1 : 0)                               \
    X(kLess, a < b ? 1 : 0)                                  \
    X(kGreaterEqual, a >= b ? 1 : 0)                         \
    X(kLessEqual, a <= b ? 1 : 0)

// `code` is the stack form of an operator (kAdd..kLessEqual).
inline int64_t ApplyDecodedBinary(uint8_t code, int64_t a, int64_t b) {
    switch (code) {
#define DECODED_APPLY_CASE(name, expression) \
    case static_cast<uint8_t>(DecodedOpCode::name): return (expression);
        DECODED_BINARY_OPERATORS(DECODED_APPLY_CASE)
#undef DECODED_APPLY_CASE
    default: return 0;
    }
}
