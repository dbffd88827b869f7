// How an argument's assignment operator combines with a layer's current value:
// 0 set, 1 add, 2 subtract, 3 multiply, 4 divide (64-bit signed, truncating
// toward zero); any other operator keeps the current value.
#pragma once
#include <cstdint>

// No limits; a zero divisor keeps the current value.
int64_t ApplyOperator(int32_t op, int64_t current, int64_t operand);
// Set is unclamped; add is limited to max, subtract to min, product and
// quotient to min..max; a zero divisor keeps the current value.
int64_t ApplyOperatorClamped(int32_t op, int64_t current, int64_t operand, int64_t min, int64_t max);
// Set and add are unclamped; difference, product and quotient are at least min;
// a zero divisor keeps the current value.
int64_t ApplyOperatorMinClamped(int32_t op, int64_t current, int64_t operand, int64_t min);
