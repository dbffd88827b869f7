// Runs the decoded integer form with the evaluator's effects; anything it does
// not cover goes back to the evaluator (see script/decoded_expression.h).
#include <cstring>

#include "script/decoded_expression.h"
#include "script/decoded_operators.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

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

// Element 0 of variable `number` in the general way; false when the run must go
// back to the evaluator.
bool LoadFirstElementSlowly(const VariableRecord* records, size_t recordCount, uint32_t number, int64_t* value) {
    return number < recordCount && LoadElement(records[number], number, 0, value);
}

// Element 0 of an integer user variable, the common case: 0 when it has none.
// False for any other type.
inline bool LoadIntUserVariable(const VariableRecord& r, int64_t* value) {
    if (r.type != kVariableInt) return false;
    *value = r.elementCount > 0 && !r.intValues.empty() ? r.intValues[0] : 0;
    return true;
}

}  // namespace

bool RunDecodedInt(const DecodedOp* ops, uint32_t count, int64_t* result) {
    // Threaded dispatch: each step jumps straight to the next step's handler.
#define DECODED_LABELS(name, expression) &&stack_##name,
#define DECODED_IMMEDIATE_LABELS(name, expression) &&immediate_##name,
#define DECODED_VARIABLE_LABELS(name, expression) &&variable_##name,
#define DECODED_VARIABLE_IMMEDIATE_LABELS(name, expression) &&variableImmediate_##name,
    static const void* const kHandlers[kDecodedOpCodeCount] = {
        &&pushImmediate, &&pushVariable, &&openElement, &&closeElement, &&negate,
        DECODED_BINARY_OPERATORS(DECODED_LABELS)
        DECODED_BINARY_OPERATORS(DECODED_IMMEDIATE_LABELS)
        DECODED_BINARY_OPERATORS(DECODED_VARIABLE_LABELS)
        DECODED_BINARY_OPERATORS(DECODED_VARIABLE_IMMEDIATE_LABELS)
        &&done,
    };
#undef DECODED_LABELS
#undef DECODED_IMMEDIATE_LABELS
#undef DECODED_VARIABLE_LABELS
#undef DECODED_VARIABLE_IMMEDIATE_LABELS
    static_assert(static_cast<uint8_t>(DecodedOpCode::kAdd) == 5, "the handler table follows DecodedOpCode");

    StartEvalRun();
    EvalVariableRef& ref = gEvalVariableRef;
    const VariableRecord* const records = gVariableTable.records.data();
    const size_t recordCount = gVariableTable.records.size();
    // The top value is kept in `top`; value k below it in slots[k + 2], `below`
    // on the highest of them, so the depth is below - slots (slots[1] takes the
    // empty top of the first push). The result is the deepest value, 0 when
    // nothing was pushed.
    int64_t slots[kDecodedMaxDepth + 2];
    int64_t* below = slots;
    int64_t top = 0;
    const DecodedOp* op = ops;
    int64_t v;
#define DECODED_NEXT() goto* kHandlers[(++op)->code]
    // Element 0 of a variable into `v`, and the reference to it. `fast`: the
    // variable may be an integer user variable, read without the general
    // loader's branches (the fused forms hold user variables only).
#define DECODED_LOAD(variableNumber, fast)                                                     \
    do {                                                                                       \
        const uint32_t n = variableNumber;                                                     \
        if (!((fast) && n < recordCount && LoadIntUserVariable(records[n], &v)) &&             \
            !LoadFirstElementSlowly(records, recordCount, n, &v))                              \
            return false;                                                                      \
        ref.number = n;                                                                        \
        ref.element = 0;                                                                       \
    } while (0)

    if (count == 0) goto done;
    goto* kHandlers[op->code];

pushImmediate:
    *++below = top;
    top = op->immediate;
    DECODED_NEXT();
pushVariable:
    DECODED_LOAD(op->variable, op->variable >= kFirstUserVariable);
    *++below = top;
    top = v;
    DECODED_NEXT();
openElement:
    if (op->variable >= recordCount) return false;
    *++below = top;
    top = 0;
    DECODED_NEXT();
closeElement: {
    // With the top stored too, the indexes lie above the placeholder in slots.
    *++below = top;
    int64_t indexes[kExprMaxIndexes] = {};  // indexes not given count as 0
    const int64_t* given = slots + 2 + op->depth + 1;
    for (int i = 0; i < op->count; ++i) indexes[i] = given[i];
    const VariableRecord& r = records[op->variable];
    int64_t element;
    if (!ElementNumber(r, indexes, &element) || !LoadElement(r, op->variable, element, &v)) return false;
    std::memcpy(ref.indexes, indexes, sizeof indexes);
    ref.indexCount = op->count;
    ref.number = op->variable;
    ref.element = element;
    below = slots + op->depth + 1;
    top = v;
    DECODED_NEXT();
}
negate:
    top = DecodedWrapSub(0, top);
    DECODED_NEXT();

// Each operator in its four forms.
#define DECODED_HANDLERS(name, expression)        \
    stack_##name : {                              \
        const int64_t a = *below, b = top;        \
        top = (expression);                       \
        --below;                                  \
        DECODED_NEXT();                           \
    }                                             \
    immediate_##name : {                          \
        const int64_t a = top, b = op->immediate; \
        top = (expression);                       \
        DECODED_NEXT();                           \
    }                                             \
    variable_##name : {                           \
        DECODED_LOAD(op->variable, true);         \
        const int64_t a = top, b = v;             \
        top = (expression);                       \
        DECODED_NEXT();                           \
    }                                             \
    variableImmediate_##name : {                  \
        DECODED_LOAD(op->variable, true);         \
        const int64_t a = v, b = op->immediate;   \
        *++below = top;                           \
        top = (expression);                       \
        DECODED_NEXT();                           \
    }
    DECODED_BINARY_OPERATORS(DECODED_HANDLERS)
#undef DECODED_HANDLERS
#undef DECODED_LOAD
#undef DECODED_NEXT

done:
    *result = below - slots >= 2 ? slots[2] : top;
    return true;
}

int64_t EvalDecodedInt(const DecodedExpression* form, const DecodedOp* ops, const uint8_t* code, uint32_t length) {
    int64_t value;
    // A declaration target names its variable instead of reading it: the
    // evaluator's own declare mode handles that.
    if (form && gEvalDeclareMode == 0 && RunDecodedInt(ops + form->firstOp, form->opCount, &value)) return value;
    return EvalExprInt(code, length);
}
