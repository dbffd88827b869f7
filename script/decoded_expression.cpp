/*
 * Decodes integer-mode byte code into a flat list of DecodedOp steps, and runs such a list on a
 * fixed-size value stack. DecodeIntExpression splits the code into tokens and passes each one to a
 * Decoder. The Decoder tracks the evaluator's stack depth and any open element references, and it
 * refuses any token it cannot mirror; on a refusal the ops it appended are removed again.
 * RunDecodedInt executes the steps and sets gEvalVariableRef and gEvalLastRunFailed as the
 * evaluator would. It returns false when a variable is missing or holds text, or when an index is
 * out of range. EvalDecodedInt tries the decoded form first and falls back to EvalExprInt.
 */
#include "script/decoded_expression.h"

#include <cstring>

#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

// At most this many element references may be open at once; OpenElement refuses the next one.
constexpr int kMaxDecodedNesting = 16;

// Low byte first: the bytes 0x34 0x12 read as 0x1234.
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The binary operator of an opcode byte, or -1.
int BinaryOperator(uint8_t opcode) {
    switch (opcode) {
    case '+': return static_cast<int>(DecodedOpCode::kAdd);
    case '-': return static_cast<int>(DecodedOpCode::kSubtract);
    case '*': return static_cast<int>(DecodedOpCode::kMultiply);
    case '/': return static_cast<int>(DecodedOpCode::kDivide);
    case '%': return static_cast<int>(DecodedOpCode::kRemainder);
    case 'A': return static_cast<int>(DecodedOpCode::kBitAnd);
    case 'O': return static_cast<int>(DecodedOpCode::kBitOr);
    case '^': return static_cast<int>(DecodedOpCode::kBitXor);
    case '&': return static_cast<int>(DecodedOpCode::kLogicalAnd);
    case '|': return static_cast<int>(DecodedOpCode::kLogicalOr);
    case '=': return static_cast<int>(DecodedOpCode::kEqual);
    case '!': return static_cast<int>(DecodedOpCode::kNotEqual);
    case '>': return static_cast<int>(DecodedOpCode::kGreater);
    case '<': return static_cast<int>(DecodedOpCode::kLess);
    case 'Z': return static_cast<int>(DecodedOpCode::kGreaterEqual);
    case 'S': return static_cast<int>(DecodedOpCode::kLessEqual);
    default: return -1;
    }
}

// The decoder follows the stack depth the evaluator would have at every token.
// Any step the evaluator would refuse (a short payload, a missing operand, an
// unclosed reference, a full stack) leaves the code to the evaluator, and so
// does an operator that would reach into an element reference's placeholder.
class Decoder {
public:
    // start_ marks where this decoder's output begins, so Finish can tell whether it emitted
    // anything.
    explicit Decoder(std::vector<DecodedOp>* ops) : ops_(ops), start_(ops->size()) {}

    bool Token(uint8_t opcode, const uint8_t* payload, uint32_t n) {
        // Each case returns false to refuse the whole expression. A ',' emits nothing and leaves
        // the depth unchanged.
        switch (opcode) {
        case ',': return true;
        case 'B': return Literal(payload, n, 1);
        case 'W': return Literal(payload, n, 2);
        case 'I': return Literal(payload, n, 4);
        case 'L': return Literal(payload, n, 8);
        // A double literal is truncated to an integer once, at decode time, and then handled like
        // any other literal.
        case 'F': {
            if (n < 8) return false;
            double v;
            std::memcpy(&v, payload, 8);
            return PushImmediate(TruncateToInt64(v));
        }
        // Both 'H' and 'V' read the variable number from payload bytes 1 and 2, so their payload
        // needs at least 3 bytes.
        case 'H': return n >= 3 && Variable(DecodedOpCode::kPushVariable, ReadLe16(payload + 1));
        case 'V': return n >= 3 && OpenElement(ReadLe16(payload + 1));
        case ')': return CloseElement();
        // Negation rewrites the top value in place, so it needs one value above the innermost
        // placeholder and leaves the depth unchanged.
        case 'R':
            if (depth_ < 1 || !AboveReference(depth_ - 1)) return false;
            Emit({static_cast<uint8_t>(DecodedOpCode::kNegate), 0, 0, 0, 0});
            return true;
        default: {
            const int op = BinaryOperator(opcode);
            return op >= 0 && Binary(static_cast<uint8_t>(op));
        }
        }
    }

    // Refuses code that leaves a reference open or emits no step at all, for example code made
    // only of ',' tokens.
    bool Finish() { return nesting_ == 0 && ops_->size() > start_; }

private:
    bool Literal(const uint8_t* payload, uint32_t n, int bytes) {
        if (n < static_cast<uint32_t>(bytes)) return false;
        uint64_t raw = 0;
        // Assembles the bytes little-endian. The shift left and then arithmetic shift right
        // sign-extends the value: a 'B' payload of 0xFF gives -1, and a 'W' payload of 0x34 0x12
        // gives 4660.
        for (int k = bytes - 1; k >= 0; --k) raw = (raw << 8) | payload[k];
        return PushImmediate(static_cast<int64_t>(raw << (64 - 8 * bytes)) >> (64 - 8 * bytes));
    }

    bool PushImmediate(int64_t v) {
        if (!Grow()) return false;
        Emit({static_cast<uint8_t>(DecodedOpCode::kPushImmediate), 0, 0, 0, v});
        // Set after Emit, because Emit clears this flag.
        lastPushedImmediate_ = true;
        return true;
    }

    // A variable operation may hand the run back to the evaluator; once a system
    // variable's getter has run, no later step may, or the getter would run twice.
    bool MayHandBack() const { return !systemRead_; }

    bool Variable(DecodedOpCode code, uint32_t number) {
        // Once a system variable has been read, every later variable step refuses. Its getter has
        // already run, and a hand-back would run it a second time.
        if (!MayHandBack() || !Grow()) return false;
        Emit({static_cast<uint8_t>(code), 0, 0, number, 0});
        if (number < kFirstUserVariable) systemRead_ = true;
        return true;
    }

    bool OpenElement(uint32_t number) {
        if (!MayHandBack() || nesting_ >= kMaxDecodedNesting) return false;
        // The placeholder occupies the slot index equal to the depth before the push. At depth 1,
        // the placeholder is slot 1 and the depth becomes 2.
        const int placeholder = depth_;
        if (!Grow()) return false;
        levels_[nesting_++] = {placeholder, number};
        Emit({static_cast<uint8_t>(DecodedOpCode::kOpenElement), 0, 0, number, 0});
        return true;
    }

    bool CloseElement() {
        if (nesting_ == 0 || !MayHandBack()) return false;
        const Level level = levels_[--nesting_];
        // Counts the values pushed above the placeholder. With the placeholder at 1 and the depth
        // at 4, count is 2 and the depth drops back to 2, so the element's value replaces the
        // placeholder.
        const int count = depth_ - (level.placeholder + 1);
        if (count < 0 || count > kExprMaxIndexes) return false;
        depth_ = level.placeholder + 1;
        Emit({static_cast<uint8_t>(DecodedOpCode::kCloseElement), static_cast<uint8_t>(count),
              static_cast<uint16_t>(level.placeholder), level.number, 0});
        if (level.number < kFirstUserVariable) systemRead_ = true;
        return true;
    }

    bool Binary(uint8_t op) {
        if (depth_ < 2 || !AboveReference(depth_ - 2)) return false;
        // For example, variable, 5, '+' becomes kPushVariable followed by kAdd plus
        // kImmediateOffset carrying 5. The literal's push is undone by the --depth_ below, just as
        // a stack operator's pop would be.
        if (lastPushedImmediate_) {
            // The right operand is the literal just pushed: fold it into the operator.
            DecodedOp& last = ops_->back();
            last.code = static_cast<uint8_t>(op + kImmediateOffset);
            lastPushedImmediate_ = false;
        } else {
            Emit({op, 0, 0, 0, 0});
        }
        --depth_;
        return true;
    }

    // True when stack slot `slot` lies above the placeholder of the innermost
    // open reference, so an operator writing it cannot disturb the reference.
    bool AboveReference(int slot) const { return nesting_ == 0 || slot > levels_[nesting_ - 1].placeholder; }

    bool Grow() {
        // Keeps every form within kDecodedMaxDepth, so RunDecodedInt's fixed array cannot
        // overflow.
        if (depth_ >= kDecodedMaxDepth) return false;
        ++depth_;
        return true;
    }

    void Emit(const DecodedOp& op) {
        ops_->push_back(op);
        // Clearing the flag on every emit means only the literal emitted last can be folded into
        // an operator.
        lastPushedImmediate_ = false;
    }

    // One open reference: its placeholder slot and the variable it names.
    struct Level {
        int placeholder;
        uint32_t number;
    };
    std::vector<DecodedOp>* ops_;
    size_t start_;
    int depth_ = 0;
    int nesting_ = 0;
    Level levels_[kMaxDecodedNesting] = {};
    bool systemRead_ = false;
    bool lastPushedImmediate_ = false;
};

// These helpers wrap in two's complement through unsigned arithmetic, so an overflowing result
// stays defined.
inline int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// Division by 0 gives 0. Division by -1 is a wrapping negation, so INT64_MIN / -1 gives INT64_MIN
// without a trap.
inline int64_t Divide(int64_t a, int64_t b) { return b == 0 ? 0 : b == -1 ? WrapSub(0, a) : a / b; }
// The remainder is 0 both for a divisor of 0 and for -1.
inline int64_t Remainder(int64_t a, int64_t b) { return (b == 0 || b == -1) ? 0 : a % b; }

// Element `element` of a variable as the integer loader reads it. False for a
// text (the evaluator makes a pool text of it, and what follows may fail).
inline bool LoadElement(const VariableRecord& r, uint32_t number, int64_t element, int64_t* value) {
    // A user variable is read from its stored values, and an element outside them reads as 0 (or
    // 0.0 truncated).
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
    // A system variable is read through its getter, which receives the element number.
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
    // The dimension count is clamped to the range 0..kMaxVariableDimensions, so only that many
    // indexes are read.
    if (dims > kMaxVariableDimensions) dims = kMaxVariableDimensions;
    int64_t e = 0;
    for (int k = 0; k < dims; ++k) {
        const int64_t index = indexes[k];
        const uint32_t size = r.sizes[k];
        if (index < 0 || index >= static_cast<int64_t>(size)) return false;
        // Row-major order: with sizes {3, 4} and indexes {2, 1}, e goes 0*3+2 = 2 and then 2*4+1 =
        // 9.
        e = e * size + index;
        if (e > INT64_MAX / 0x100000000LL) return false;
    }
    *element = e;
    return true;
}

}  // namespace

bool DecodeIntExpression(const uint8_t* code, uint32_t length, std::vector<DecodedOp>* ops) {
    const size_t before = ops->size();
    Decoder decoder(ops);
    uint32_t position = 0;
    bool ok = true;
    // Each token is an opcode byte, a 16-bit payload length n and n payload bytes. A 'B' literal
    // with n = 1 therefore takes 4 bytes.
    while (ok && position < length) {
        if (length - position < 3) { ok = false; break; }
        const uint32_t n = ReadLe16(code + position + 1);
        // Refuses a payload that runs past the end of the code.
        if (n > length - position - 3) { ok = false; break; }
        ok = decoder.Token(code[position], code + position + 3, n);
        position += 3 + n;
    }
    if (ok && decoder.Finish()) return true;
    // Drops whatever this call appended, including a partly decoded prefix.
    ops->resize(before);
    return false;
}

bool RunDecodedInt(const DecodedOp* ops, uint32_t count, int64_t* result) {
    EvalVariableRef& ref = gEvalVariableRef;
    // The reference and the failure flag start cleared, as the evaluator clears them before a run.
    ref.number = kNoVariable;
    ref.element = 0;
    ref.wholeVariable = 0;
    ref.indexCount = 0;
    ref.indexes[0] = 0;
    gEvalLastRunFailed = 0;
    const VariableRecord* records = gVariableTable.records.data();
    const size_t recordCount = gVariableTable.records.size();
    // stack[0] is the result, 0 when nothing is pushed; `top` starts on the
    // spare slot below it.
    int64_t slots[kDecodedMaxDepth + 1];
    int64_t* const stack = slots + 1;
    stack[0] = 0;
    // After the first push top equals stack, so stack[d] holds the value at depth d + 1 and a
    // placeholder opened at depth p sits in stack[p].
    int64_t* top = slots;
    for (const DecodedOp* op = ops; op != ops + count; ++op) {
        switch (op->code) {
        case static_cast<uint8_t>(DecodedOpCode::kPushImmediate): *++top = op->immediate; break;
        case static_cast<uint8_t>(DecodedOpCode::kPushVariable): {
            // An unknown variable number hands the run back to the evaluator.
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
            // The indexes are the values directly above the placeholder in stack[op->depth].
            for (int i = 0; i < op->count; ++i) indexes[i] = stack[op->depth + 1 + i];
            // This number is the same one that the matching kOpenElement already bounds-checked.
            const VariableRecord& r = records[op->variable];
            int64_t element, v;
            if (!ElementNumber(r, indexes, &element) || !LoadElement(r, op->variable, element, &v)) return false;
            std::memcpy(ref.indexes, indexes, sizeof indexes);
            ref.indexCount = op->count;
            ref.number = op->variable;
            ref.element = element;
            // The stack collapses back to the placeholder slot, which then holds the loaded
            // element.
            top = stack + op->depth;
            *top = v;
            break;
        }
        // Wrapping negation, so INT64_MIN stays INT64_MIN.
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
        // The stack form pops one value; the immediate form leaves the depth unchanged and
        // rewrites the top value.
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

// When there is no form, declare mode is on, or the decoded run refuses, this falls back to the
// evaluator.
int64_t EvalDecodedInt(const DecodedExpression* form, const DecodedOp* ops, const uint8_t* code, uint32_t length) {
    int64_t value;
    // A declaration target names its variable instead of reading it: the
    // evaluator's own declare mode handles that.
    if (form && gEvalDeclareMode == 0 && RunDecodedInt(ops + form->firstOp, form->opCount, &value)) return value;
    return EvalExprInt(code, length);
}
