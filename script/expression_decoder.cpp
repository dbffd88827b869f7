// Byte code to the decoded integer form (see script/decoded_expression.h).
#include <cstring>

#include "script/decoded_expression.h"
#include "script/decoded_operators.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

constexpr int kMaxDecodedNesting = 16;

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

// The operator that gives the same result with its operands swapped, or -1.
int MirroredOperator(uint8_t op) {
    switch (static_cast<DecodedOpCode>(op)) {
    case DecodedOpCode::kAdd:
    case DecodedOpCode::kMultiply:
    case DecodedOpCode::kBitAnd:
    case DecodedOpCode::kBitOr:
    case DecodedOpCode::kBitXor:
    case DecodedOpCode::kLogicalAnd:
    case DecodedOpCode::kLogicalOr:
    case DecodedOpCode::kEqual:
    case DecodedOpCode::kNotEqual: return op;
    case DecodedOpCode::kGreater: return static_cast<int>(DecodedOpCode::kLess);
    case DecodedOpCode::kLess: return static_cast<int>(DecodedOpCode::kGreater);
    case DecodedOpCode::kGreaterEqual: return static_cast<int>(DecodedOpCode::kLessEqual);
    case DecodedOpCode::kLessEqual: return static_cast<int>(DecodedOpCode::kGreaterEqual);
    default: return -1;
    }
}

// The decoder follows the stack depth the evaluator would have at every token.
// Any step the evaluator would refuse (a short payload, a missing operand, an
// unclosed reference, a full stack) leaves the code to the evaluator, and so
// does an operator that would reach into an element reference's placeholder.
class Decoder {
public:
    explicit Decoder(std::vector<DecodedOp>* ops) : ops_(ops), start_(ops->size()) {}

    bool Token(uint8_t opcode, const uint8_t* payload, uint32_t n) {
        switch (opcode) {
        case ',': return true;
        case 'B': return Literal(payload, n, 1);
        case 'W': return Literal(payload, n, 2);
        case 'I': return Literal(payload, n, 4);
        case 'L': return Literal(payload, n, 8);
        case 'F': {
            if (n < 8) return false;
            double v;
            std::memcpy(&v, payload, 8);
            return PushImmediate(TruncateToInt64(v));
        }
        case 'H': return n >= 3 && Variable(DecodedOpCode::kPushVariable, ReadLe16(payload + 1));
        case 'V': return n >= 3 && OpenElement(ReadLe16(payload + 1));
        case ')': return CloseElement();
        case 'R':
            if (depth_ < 1 || !AboveReference(depth_ - 1)) return false;
            if (DecodedOp* last = LastPush(DecodedOpCode::kPushImmediate)) last->immediate = DecodedWrapSub(0, last->immediate);
            else Emit({static_cast<uint8_t>(DecodedOpCode::kNegate), 0, 0, 0, 0});
            return true;
        default: {
            const int op = BinaryOperator(opcode);
            return op >= 0 && Binary(static_cast<uint8_t>(op));
        }
        }
    }

    bool Finish() { return nesting_ == 0 && ops_->size() > start_; }

private:
    bool Literal(const uint8_t* payload, uint32_t n, int bytes) {
        if (n < static_cast<uint32_t>(bytes)) return false;
        uint64_t raw = 0;
        for (int k = bytes - 1; k >= 0; --k) raw = (raw << 8) | payload[k];
        return PushImmediate(static_cast<int64_t>(raw << (64 - 8 * bytes)) >> (64 - 8 * bytes));
    }

    bool PushImmediate(int64_t v) {
        if (!Grow()) return false;
        Emit({static_cast<uint8_t>(DecodedOpCode::kPushImmediate), 0, 0, 0, v});
        return true;
    }

    // A variable operation may hand the run back to the evaluator; once a system
    // variable's getter has run, no later step may, or the getter would run twice.
    bool MayHandBack() const { return !systemRead_; }

    bool Variable(DecodedOpCode code, uint32_t number) {
        if (!MayHandBack() || !Grow()) return false;
        Emit({static_cast<uint8_t>(code), 0, 0, number, 0});
        if (number < kFirstUserVariable) systemRead_ = true;
        return true;
    }

    bool OpenElement(uint32_t number) {
        if (!MayHandBack() || nesting_ >= kMaxDecodedNesting) return false;
        const int placeholder = depth_;
        if (!Grow()) return false;
        levels_[nesting_++] = {placeholder, number};
        Emit({static_cast<uint8_t>(DecodedOpCode::kOpenElement), 0, 0, number, 0});
        return true;
    }

    bool CloseElement() {
        if (nesting_ == 0 || !MayHandBack()) return false;
        const Level level = levels_[--nesting_];
        const int count = depth_ - (level.placeholder + 1);
        if (count < 0 || count > kExprMaxIndexes) return false;
        depth_ = level.placeholder + 1;
        Emit({static_cast<uint8_t>(DecodedOpCode::kCloseElement), static_cast<uint8_t>(count),
              static_cast<uint16_t>(level.placeholder), level.number, 0});
        if (level.number < kFirstUserVariable) systemRead_ = true;
        return true;
    }

    // The operator takes the two top values; when the last operation pushed the
    // right one (an operation that emits nothing, ",", leaves both in place), the
    // operator takes it over. Operators cannot fail, so computing one over two
    // literals here gives what the run would, without a step.
    bool Binary(uint8_t op) {
        if (depth_ < 2 || !AboveReference(depth_ - 2)) return false;
        --depth_;
        if (const DecodedOp* right = LastPush(DecodedOpCode::kPushImmediate)) {
            const int64_t b = right->immediate;
            ops_->pop_back();
            if (DecodedOp* left = LastPush(DecodedOpCode::kPushImmediate)) {
                left->immediate = ApplyDecodedBinary(op, left->immediate, b);
            } else if (DecodedOp* left = LastUserVariablePush()) {
                left->code = static_cast<uint8_t>(op + kVariableImmediateOffset);
                left->immediate = b;
            } else {
                Emit({static_cast<uint8_t>(op + kImmediateOffset), 0, 0, 0, b});
            }
        } else if (DecodedOp* right = LastUserVariablePush()) {
            const DecodedOp* left = right - 1;
            const int mirrored = MirroredOperator(op);
            if (right - ops_->data() > static_cast<ptrdiff_t>(start_) &&
                left->code == static_cast<uint8_t>(DecodedOpCode::kPushImmediate) && mirrored >= 0) {
                // "literal op variable" as "variable op' literal": one step that
                // reads the variable just as the two did.
                const DecodedOp fused{static_cast<uint8_t>(mirrored + kVariableImmediateOffset), 0, 0,
                                      right->variable, left->immediate};
                ops_->pop_back();
                ops_->back() = fused;
            } else {
                right->code = static_cast<uint8_t>(op + kVariableOffset);
            }
        } else {
            Emit({op, 0, 0, 0, 0});
        }
        return true;
    }

    // The last operation of this expression when it is a plain push of `code`:
    // the value it pushed is the top value.
    DecodedOp* LastPush(DecodedOpCode code) {
        if (ops_->size() == start_ || ops_->back().code != static_cast<uint8_t>(code)) return nullptr;
        return &ops_->back();
    }
    // A user variable's read has no effect the fused form could repeat or miss;
    // a system variable's getter keeps its own step.
    DecodedOp* LastUserVariablePush() {
        DecodedOp* last = LastPush(DecodedOpCode::kPushVariable);
        return last && last->variable >= kFirstUserVariable ? last : nullptr;
    }

    // True when stack slot `slot` lies above the placeholder of the innermost
    // open reference, so an operator writing it cannot disturb the reference.
    bool AboveReference(int slot) const { return nesting_ == 0 || slot > levels_[nesting_ - 1].placeholder; }

    bool Grow() {
        if (depth_ >= kDecodedMaxDepth) return false;
        ++depth_;
        return true;
    }

    void Emit(const DecodedOp& op) { ops_->push_back(op); }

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
};

}  // namespace

bool DecodeIntExpression(const uint8_t* code, uint32_t length, std::vector<DecodedOp>* ops) {
    const size_t before = ops->size();
    Decoder decoder(ops);
    uint32_t position = 0;
    bool ok = true;
    while (ok && position < length) {
        if (length - position < 3) { ok = false; break; }
        const uint32_t n = ReadLe16(code + position + 1);
        if (n > length - position - 3) { ok = false; break; }
        ok = decoder.Token(code[position], code + position + 3, n);
        position += 3 + n;
    }
    if (ok && decoder.Finish()) {
        ops->push_back({static_cast<uint8_t>(DecodedOpCode::kEnd), 0, 0, 0, 0});
        return true;
    }
    ops->resize(before);
    return false;
}
