// The expression evaluator: runs the compiled postfix byte code of an argument on
// one engine-wide value stack and yields an integer, a double or a text.
//
// Byte code is a run of tokens [u8 opcode][u16 n][n payload bytes], little-endian.
// One run uses one of four arithmetic modes, chosen by the entry point. A constant
// mode (for the loader) refuses variables; a declare mode (for the declaration
// commands) turns an element reference into a dimension list.
//
// The evaluator is not reentrant: read each result before starting the next run.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/loader_links.h"

// Arithmetic modes, also the argument records' expression types.
inline constexpr uint8_t kExprInteger = 1;
inline constexpr uint8_t kExprFloat = 2;
inline constexpr uint8_t kExprTextInteger = 3;
inline constexpr uint8_t kExprTextFloat = 4;

inline constexpr int kExprStackSlots = 1024;
inline constexpr int kExprPoolTexts = 1023;
inline constexpr int kExprMaxNesting = 128;
inline constexpr int kExprMaxIndexes = 8;

// The variable named by the last variable token of a run. A run that names no
// variable leaves the number at kNoVariable, so an output argument or an
// assignment target that is not a variable can never write into the variable of
// an earlier expression.
inline constexpr uint32_t kNoVariable = 0xFFFFFFFFu;
struct EvalVariableRef {
    uint32_t number = kNoVariable;
    int64_t element = 0;
    uint8_t wholeVariable = 0;
    uint8_t indexCount = 0;
    int64_t indexes[kExprMaxIndexes] = {};
};
extern EvalVariableRef gEvalVariableRef;

// Set by the declaration commands around the evaluation of their target.
extern uint8_t gEvalDeclareMode;
// Raised when a constant-mode run met a variable; cleared by the loader.
extern uint8_t gExprNotConstant;
// 1 when the last run stopped at a failing token (the error is already reported,
// except for the constant-mode refusal). Unreadable hexadecimal also stops a
// run, but is no failure: its callers go on with the value the run left.
extern uint8_t gEvalLastRunFailed;

// The state every run starts from: no variable named yet, no failure. The
// decoded forms start from it too, so callers see the same effects either way.
inline void StartEvalRun() {
    gEvalVariableRef.number = kNoVariable;
    gEvalVariableRef.element = 0;
    gEvalVariableRef.wholeVariable = 0;
    gEvalVariableRef.indexCount = 0;
    gEvalVariableRef.indexes[0] = 0;
    gEvalLastRunFailed = 0;
}

// Fills the 256-entry opcode table, normal or constant (the variable opcodes fail
// and raise gExprNotConstant); the normal table is in place before the first call.
void FillExprOpcodeTable(uint8_t mode);

// One run in the current mode; 0, or -1 when a token failed (the rest is not run).
int EvalExpr(const uint8_t* code, uint32_t length);
int64_t EvalExprInt(const uint8_t* code, uint32_t length);
int64_t EvalExprFloatToInt(const uint8_t* code, uint32_t length);
double EvalExprIntToDouble(const uint8_t* code, uint32_t length);
double EvalExprDouble(const uint8_t* code, uint32_t length);
// `out` holds kScriptTextCapacity (4096) bytes. When the result is a text it is
// copied with its NUL and its length returned; a numeric result leaves `out` as
// it was and returns 0.
uint32_t EvalExprString(char* out, const uint8_t* code, uint32_t length);
uint32_t EvalExprStringFloat(char* out, const uint8_t* code, uint32_t length);

// Entry points by expression type. Every entry other than 1..4 reports error
// 900030 and gives 0 (or leaves the text buffer alone), so a damaged type byte
// cannot call through an empty entry.
struct EvaluatorTables {
    int64_t (*integer[256])(const uint8_t* code, uint32_t length);
    double (*real[256])(const uint8_t* code, uint32_t length);
    double (*realFloat[256])(const uint8_t* code, uint32_t length);
    uint32_t (*text[256])(char* out, const uint8_t* code, uint32_t length);
};
extern const EvaluatorTables gEvaluatorTables;

// Reads "0x" and up to 16 hexadecimal digits of `text` and writes their value as
// decimal text into `out` (at least 24 bytes). Returns the characters read (2 plus
// the digits), or -1 when there is no digit or more than 16.
int ConvertHexLiteralToDecimal(char* out, const char* text);
