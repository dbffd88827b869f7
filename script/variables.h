// Script variables: the numbered variable table, its records and the element
// operations that every command handler uses to read and write script values.
//
// A variable is an array of up to 8 dimensions of one type (int64, double or
// text); a scalar has no dimension and one element. Numbers below 1000 are system
// variables: their records only carry the declared type and sizes, and their
// values come from the engine through gSystemVariableHooks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/loader_links.h"

inline constexpr uint8_t kVariableUndeclared = 0;
inline constexpr uint8_t kVariableInt = 1;
inline constexpr uint8_t kVariableDouble = 2;
inline constexpr uint8_t kVariableText = 3;

inline constexpr int kMaxVariableDimensions = 8;
inline constexpr int64_t kMaxVariableElements = 4000000;
// Numbers below this one are system variables.
inline constexpr uint32_t kFirstUserVariable = 1000;
// The size of the text buffers that texts pass through (evaluator pool, argument
// slots, system variable reads): at most 4095 bytes and the NUL.
inline constexpr size_t kScriptTextCapacity = 4096;

struct VariableRecord {
    uint8_t type = kVariableUndeclared;
    int8_t dimensionCount = 0;
    uint32_t sizes[kMaxVariableDimensions] = {};
    int64_t elementCount = 0;
    // Only the array of the record's type is in use. A text element's buffer only
    // grows: a shorter text keeps the larger capacity.
    std::vector<int64_t> intValues;
    std::vector<double> doubleValues;
    std::vector<std::string> texts;
};

// One record per variable number 0..N; the table never changes size after
// CreateVariableTable, so record pointers stay valid.
struct VariableTable {
    std::vector<VariableRecord> records;
};
extern VariableTable gVariableTable;

// Makes the table of `count` zeroed (undeclared) records, numbers 0..count - 1,
// replacing any earlier table. 0, or -1 after error 100010.
int CreateVariableTable(uint32_t count);
// Sets a record's type, dimension count and sizes (the other sizes become 0) before
// one of the allocators fills it. A dimension count above 8 is cut to 8.
void SetVariableShape(uint32_t number, uint8_t type, uint8_t dimensionCount, const uint32_t* sizes);
// The record of a number, or null when the number is outside the table.
inline VariableRecord* FindVariableRecord(uint32_t number) {
    return number < gVariableTable.records.size() ? &gVariableTable.records[number] : nullptr;
}

// The values of the system variables (numbers below 1000) come from the engine.
// The system-variables module fills these; until then reads give 0, 0.0 or the
// empty text, and writes are refused.
struct SystemVariableHooks {
    int64_t (*getInt)(uint32_t number, int64_t element);
    double (*getDouble)(uint32_t number, int64_t element);
    // Writes a NUL-terminated text of at most kScriptTextCapacity bytes into `out`.
    void (*getString)(uint32_t number, int64_t element, char* out);
    // Writes return 0; -1 when the number cannot be written (nothing reported: the
    // caller reports error 101150); -2 when the value was refused and the hook has
    // reported why.
    int (*setInt)(uint32_t number, int64_t element, int64_t value);
    int (*setString)(uint32_t number, int64_t element, const char* text, size_t length);
};
extern SystemVariableHooks gSystemVariableHooks;
void ResetSystemVariableHooks();

int64_t GetSystemVariableInt(uint32_t number, int64_t element);
double GetSystemVariableDouble(uint32_t number, int64_t element);
void GetSystemVariableString(uint32_t number, int64_t element, char* out);

// Element access. An element index outside 0..element count - 1 stores nothing,
// reports nothing and returns -1 (getters: 0, 0.0 or null). A value of the wrong
// type for the variable is error 101140 and returns -1. A number without a record
// is error 108010.
int SetElementInt(uint32_t number, int64_t element, int64_t value);
int SetElementDouble(uint32_t number, int64_t element, double value);
int SetElementString(uint32_t number, int64_t element, const char* text);
int SetElementStringN(uint32_t number, int64_t element, const char* text, size_t length);
// Integer and float variables convert (a double is truncated toward zero); any
// other type reads 0. System variables read through their getter.
int64_t GetElementInt(uint32_t number, int64_t element);
double GetElementDouble(uint32_t number, int64_t element);
// A text variable's element; for a text system variable its value at this moment,
// kept in the record's own element until the next read. Null for any other type.
const char* GetElementString(uint32_t number, int64_t element);
// Byte length of a text element (0 when it is not a text element).
size_t GetElementStringLength(uint32_t number, int64_t element);

// Storage. The caller has set the record's type, dimension count and sizes; these
// recount the elements, replace the value array and fill every element with the
// value. Return 0, or -1 after error 101100, 101110 or 100010.
int AllocIntVariable(uint32_t number, int64_t value);
int AllocFloatVariable(uint32_t number, double value);
int AllocStringVariable(uint32_t number, const char* text, uint32_t length);
// Element count = product of the declared sizes: above 4,000,000 is error 101100,
// zero is error 101110; both return -1 and leave the count unchanged.
int RecountVariableElements(uint32_t number);
// One-dimensional resize keeping the first min(old, n) elements; new elements are
// 0, 0.0 or the empty text. n = 0 is error 101110.
int ResizeVariableStorage(uint32_t number, int64_t n);

// Compound assignment on one element: entries 0..8 for integer variables and 9..17
// for float variables, each group: set, add, subtract, multiply, divide, remainder,
// and, or, exclusive or. An element outside the variable is left alone; a zero
// divisor leaves the element unchanged.
using ElementIntOp = void (*)(VariableRecord& record, int64_t element, int64_t value);
using ElementDoubleOp = void (*)(VariableRecord& record, int64_t element, double value);
struct ElementAssignTable {
    ElementIntOp intOps[9];
    ElementDoubleOp doubleOps[9];
};
extern ElementAssignTable gElementAssignOp;
void FillElementAssignTable();
// Applies `assignOperator` (0..8) to an element of an integer or float variable;
// returns -1 for another operator or variable type (nothing changed, no report).
int ApplyElementAssignInt(uint32_t number, int64_t element, uint8_t assignOperator, int64_t value);
int ApplyElementAssignDouble(uint32_t number, int64_t element, uint8_t assignOperator, double value);

// Truncation toward zero that stays defined for NaN and values outside int64:
// those give INT64_MIN, as the processor's conversion does.
int64_t TruncateToInt64(double value);
