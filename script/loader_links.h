// What the script loader needs from the expression evaluator and the variables.
// Those subsystems define these functions and their headers include this one, so
// the loader depends on nothing more than these declarations.
#pragma once
#include <cstdint>

// Variables.
// Makes the VariableTable of `count` zeroed records (numbers 0 to count - 1),
// replacing any earlier table. 0, or -1 after error 100010.
int CreateVariableTable(uint32_t count);
// Sets a record's type, dimension count and dimension sizes (the rest of the eight
// sizes become 0) before one of the allocators below fills it.
void SetVariableShape(uint32_t number, uint8_t type, uint8_t dimensionCount, const uint32_t* sizes);
// Recount the elements from the shape, replace the values, fill every element with
// the value. 0, or -1 after an error.
int AllocIntVariable(uint32_t number, int64_t value);
int AllocFloatVariable(uint32_t number, double value);
int AllocStringVariable(uint32_t number, const char* text, uint32_t length);
int64_t GetElementInt(uint32_t number, int64_t element);
double GetElementDouble(uint32_t number, int64_t element);
const char* GetElementString(uint32_t number, int64_t element);  // null when none

// Expression evaluator.
inline constexpr uint8_t kExprTableNormal = 0;
inline constexpr uint8_t kExprTableConstant = 1;
// Normal, or constant (the variable opcodes fail and set gExprNotConstant).
void FillExprOpcodeTable(uint8_t mode);
extern uint8_t gExprNotConstant;
// Evaluates a text expression with integer arithmetic into `out` (4096 bytes).
// Returns the text's length; when the result is a number `out` is left unchanged
// and 0 is returned.
uint32_t EvalExprString(char* out, const uint8_t* code, uint32_t length);
