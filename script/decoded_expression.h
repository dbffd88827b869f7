// Integer expressions decoded once, when their script file is loaded, into a
// compact form that runs without re-reading the byte code: literals become
// immediates (folded into the operator that takes them, or computed at once when
// every operand is a literal), variables become resolved numbers (a user
// variable joins the operator next to it), and the stack depth of every step is
// known in advance.
//
// The decoded form is a shortcut, never a second meaning. Only byte code whose
// every token has an integer meaning is decoded; at run time anything the form
// does not cover (a variable holding a text, an index out of range, a missing
// variable record, the declare mode) hands the run to the byte-code evaluator
// before anything observable happened, so values, errors and their script
// location are always the evaluator's own.
#pragma once
#include <cstdint>
#include <vector>

struct ScriptFile;
struct ArgumentRecord;

enum class DecodedOpCode : uint8_t {
    kPushImmediate,
    kPushVariable,
    kOpenElement,   // pushes the placeholder of an element reference
    kCloseElement,  // reads the element: `count` indexes above the placeholder at `depth`
    kNegate,
    // Two-operand operators on the two top values; each has three more forms,
    // its code plus a form offset (kAdd + kImmediateOffset is "add immediate").
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kRemainder,
    kBitAnd,
    kBitOr,
    kBitXor,
    kLogicalAnd,
    kLogicalOr,
    kEqual,
    kNotEqual,
    kGreater,
    kLess,
    kGreaterEqual,
    kLessEqual,
    // Closes every decoded form, so a run needs no count of its steps.
    kEnd = kLessEqual + 1 + 3 * 16,
};
inline constexpr uint8_t kDecodedBinaryCount = 16;
// The top value op `immediate`.
inline constexpr uint8_t kImmediateOffset = kDecodedBinaryCount;
// The top value op element 0 of the user variable `variable`.
inline constexpr uint8_t kVariableOffset = 2 * kDecodedBinaryCount;
// Pushes element 0 of the user variable `variable` op `immediate`.
inline constexpr uint8_t kVariableImmediateOffset = 3 * kDecodedBinaryCount;
static_assert(static_cast<uint8_t>(DecodedOpCode::kEnd) ==
              static_cast<uint8_t>(DecodedOpCode::kLessEqual) + 1 + kVariableImmediateOffset);
inline constexpr uint8_t kDecodedOpCodeCount = static_cast<uint8_t>(DecodedOpCode::kEnd) + 1;

struct DecodedOp {
    uint8_t code;       // DecodedOpCode, plus a form offset for the operator forms
    uint8_t count;      // index count of kCloseElement
    uint16_t depth;     // placeholder slot of kCloseElement
    uint32_t variable;  // variable number of the variable and element operations
    int64_t immediate;
};

// The decoded form of one argument record: `opCount` operations from `firstOp`
// of the file's decodedOps, the last of them kEnd; opCount 0 when the record
// has none. The record's
// code position is kept, so a record changed after decoding is never run by a
// stale form.
struct DecodedExpression {
    uint32_t firstOp = 0;
    uint32_t opCount = 0;
    uint32_t codeOffset = 0;
    uint32_t codeLength = 0;
};

// The deepest value stack a decoded form may use.
inline constexpr int kDecodedMaxDepth = 64;

// Decodes integer-mode byte code into `ops` (appended, kEnd last). False, with
// `ops` as it was, when some token has no integer-only meaning or the code is
// malformed: such code always runs on the byte-code evaluator.
bool DecodeIntExpression(const uint8_t* code, uint32_t length, std::vector<DecodedOp>* ops);

// Runs a decoded form in integer mode, with the evaluator's effects on the
// variable reference and the failure flag. False when the run has to be handed
// to the byte-code evaluator (nothing observable has happened then). The run
// ends at the form's kEnd, the last of its `count` operations.
bool RunDecodedInt(const DecodedOp* ops, uint32_t count, int64_t* result);

// EvalExprInt of `code`, through the decoded form when it can run.
int64_t EvalDecodedInt(const DecodedExpression* form, const DecodedOp* ops, const uint8_t* code, uint32_t length);

// Decodes every argument record of a loaded file whose byte code lies in its
// data pool; run once the loader's label fix-ups are done.
void DecodeScriptExpressions(ScriptFile& file);

// The decoded form of a record of `file`, or null when it has none.
const DecodedExpression* FindDecodedExpression(const ScriptFile* file, const ArgumentRecord* record);

// EvalExprInt-equivalent evaluation of a record in integer mode (expression
// types 1 and 3): through its decoded form when it has one.
int64_t EvalRecordIntFast(const ScriptFile* file, const ArgumentRecord& record, const uint8_t* code);

// An assignment command decoded at load time: its target is a plain "H" of a
// user variable and its value an integer-mode expression with a decoded form.
// valueOpCount 0: the command has no decoded form.
struct DecodedAssignment {
    uint32_t variable = 0;
    uint32_t valueFirstOp = 0;
    uint32_t valueOpCount = 0;
    uint32_t valueCodeOffset = 0;
    uint32_t valueCodeLength = 0;
    uint8_t assignOperator = 0;  // 0..8
};

// Decodes the assignment command `commandIndex` of a file whose argument
// expressions are decoded.
DecodedAssignment DecodeAssignment(const ScriptFile& file, uint32_t commandIndex);

// The current assignment command, when it has a decoded form and its variable
// holds integers: the command's result; else kAssignmentNotDecoded, and the
// general path runs it.
inline constexpr int kAssignmentNotDecoded = 2;
int RunDecodedAssignment();
