// Runs the decoded integer form with the evaluator's effects; anything it does
// not cover goes back to the evaluator (see script/decoded_expression.h).
#include <cstring>

#include "script/decoded_expression.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

inline int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
inline int64_t Divide(int64_t a, int64_t b) { return b == 0 ? 0 : b == -1 ? WrapSub(0, a) : a / b; }
inline int64_t Remainder(int64_t a, int64_t b) { return (b == 0 || b == -1) ? 0 : a % b; }

// Element `element` of a variable as the integer loader reads it. False for a
// text (the evaluator makes a pool text of it, and what follows may fail).
inline bool LoadElement(const VariableRecord& r, uint32_t number, int64_t element, int64_t* value) {
    if (number >= kFirstUserVariable) {
        const bool inRange = element >= 0 && element < r.elementCount;
        const size_t e = static_cast<size_t>(element);
        switch (r.type) {
        case kVariableInt: *value = inRange && e < r.intValues.size() ? r.intValues[e] : 0; return true;
        case kVariableDouble:
            *value = TruncateToInt64(inRange && e < r.doubleValues.size() ? r.doubleValues[e] : 0.0);
            return true;
        case kVariableText: return false;
        default: *value = 0; return true;
        }
    }
    switch (r.type) {
    case kVariableInt: *value = GetSystemVariableInt(number, element); return true;
    case kVariableDouble: *value = TruncateToInt64(GetSystemVariableDouble(number, element)); return true;
    case kVariableText: return false;
    default: *value = 0; return true;
    }
}

// The element number of a closed reference, as the evaluator computes it; false
// when an index is out of range (the evaluator reports it).
inline bool ElementNumber(const VariableRecord& r, const int64_t* indexes, int64_t* element) {
    int dims = r.dimensionCount;
    if (dims < 0) dims = 0;
    if (dims > kMaxVariableDimensions) dims = kMaxVariableDimensions;
    int64_t e = 0;
    for (int k = 0; k < dims; ++k) {
        const int64_t index = indexes[k];
        const uint32_t size = r.sizes[k];
        if (index < 0 || index >= static_cast<int64_t>(size)) return false;
        e = e * size + index;
        if (e > INT64_MAX / 0x100000000LL) return false;
    }
    *element = e;
    return true;
}

}  // namespace

bool RunDecodedInt(const DecodedOp* ops, uint32_t count, int64_t* result) {
    StartEvalRun();
    EvalVariableRef& ref = gEvalVariableRef;
    const VariableRecord* records = gVariableTable.records.data();
    const size_t recordCount = gVariableTable.records.size();
    // stack[0] is the result, 0 when nothing is pushed; `top` starts on the
    // spare slot below it.
    int64_t slots[kDecodedMaxDepth + 1];
    int64_t* const stack = slots + 1;
    stack[0] = 0;
    int64_t* top = slots;
    for (const DecodedOp* op = ops; op != ops + count; ++op) {
        switch (op->code) {
        case static_cast<uint8_t>(DecodedOpCode::kPushImmediate): *++top = op->immediate; break;
        case static_cast<uint8_t>(DecodedOpCode::kPushVariable): {
            if (op->variable >= recordCount) return false;
            int64_t v;
            if (!LoadElement(records[op->variable], op->variable, 0, &v)) return false;
            ref.number = op->variable;
            ref.element = 0;
            *++top = v;
            break;
        }
        case static_cast<uint8_t>(DecodedOpCode::kOpenElement):
            if (op->variable >= recordCount) return false;
            *++top = 0;
            break;
        case static_cast<uint8_t>(DecodedOpCode::kCloseElement): {
            // Indexes not given count as 0.
            int64_t indexes[kExprMaxIndexes] = {};
            for (int i = 0; i < op->count; ++i) indexes[i] = stack[op->depth + 1 + i];
            const VariableRecord& r = records[op->variable];
            int64_t element, v;
            if (!ElementNumber(r, indexes, &element) || !LoadElement(r, op->variable, element, &v)) return false;
            std::memcpy(ref.indexes, indexes, sizeof indexes);
            ref.indexCount = op->count;
            ref.number = op->variable;
            ref.element = element;
            top = stack + op->depth;
            *top = v;
            break;
        }
        case static_cast<uint8_t>(DecodedOpCode::kNegate): *top = WrapSub(0, *top); break;
// Each operator twice: on the two top values, and with the immediate operand.
#define DECODED_BINARY(name, expression)                                                     \
        case static_cast<uint8_t>(DecodedOpCode::name): {                                    \
            const int64_t a = top[-1], b = top[0];                                           \
            top[-1] = (expression);                                                          \
            --top;                                                                           \
            break;                                                                           \
        }                                                                                    \
        case static_cast<uint8_t>(DecodedOpCode::name) + kImmediateOffset: {                 \
            const int64_t a = top[0], b = op->immediate;                                     \
            top[0] = (expression);                                                           \
            break;                                                                           \
        }
        DECODED_BINARY(kAdd, WrapAdd(a, b))
        DECODED_BINARY(kSubtract, WrapSub(a, b))
        DECODED_BINARY(kMultiply, WrapMul(a, b))
        DECODED_BINARY(kDivide, Divide(a, b))
        DECODED_BINARY(kRemainder, Remainder(a, b))
        DECODED_BINARY(kBitAnd, a & b)
        DECODED_BINARY(kBitOr, a | b)
        DECODED_BINARY(kBitXor, a ^ b)
        DECODED_BINARY(kLogicalAnd, (a != 0 && b != 0) ? 1 : 0)
        DECODED_BINARY(kLogicalOr, (a != 0 || b != 0) ? 1 : 0)
        DECODED_BINARY(kEqual, a == b ? 1 : 0)
        DECODED_BINARY(kNotEqual, a != b ? 1 : 0)
        DECODED_BINARY(kGreater, a > b ? 1 : 0)
        DECODED_BINARY(kLess, a < b ? 1 : 0)
        DECODED_BINARY(kGreaterEqual, a >= b ? 1 : 0)
        DECODED_BINARY(kLessEqual, a <= b ? 1 : 0)
#undef DECODED_BINARY
        default: return false;  // not made by the decoder
        }
    }
    *result = stack[0];
    return true;
}

int64_t EvalDecodedInt(const DecodedExpression* form, const DecodedOp* ops, const uint8_t* code, uint32_t length) {
    int64_t value;
    // A declaration target names its variable instead of reading it: the
    // evaluator's own declare mode handles that.
    if (form && gEvalDeclareMode == 0 && RunDecodedInt(ops + form->firstOp, form->opCount, &value)) return value;
    return EvalExprInt(code, length);
}
