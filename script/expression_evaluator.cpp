#include "script/expression_evaluator.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/shift_jis.h"
#include "script/command_table.h"
#include "script/variables.h"

EvalVariableRef gEvalVariableRef;
uint8_t gEvalDeclareMode = 0;
uint8_t gExprNotConstant = 0;
uint8_t gEvalLastRunFailed = 0;

namespace {

constexpr size_t kMaxTextLength = kScriptTextCapacity - 1;

// One stack slot: a number (both fields, the path decides which one is read) or,
// when `text` is not 0, the index of a pool text (its numeric fields are 0).
struct ExprSlot {
    int64_t i;
    double d;
    uint16_t text;
};

struct ReferenceLevel {
    uint32_t placeholder;  // stack slot holding the reference's place
    uint32_t number;
    uint8_t marker;
};

// A handler returns 0 to go on, kStopFailed after a failure (reported, but for
// the constant-mode refusal) or kStopQuietly to end the run without a failure.
using ExprOpcodeHandler = int8_t (*)();
constexpr int8_t kStopFailed = 1;
constexpr int8_t kStopQuietly = 2;

ExprSlot gStack[kExprStackSlots];
uint32_t gDepth = 0;
// Pool texts 1..1023; buffers are allocated on first use and kept for later runs.
std::unique_ptr<char[]> gPoolText[kExprPoolTexts + 1];
uint16_t gPoolLength[kExprPoolTexts + 1];
uint32_t gNextText = 1;
uint8_t gMode = kExprInteger;
uint32_t gNesting = 0;
ReferenceLevel gReference[kExprMaxNesting];
// The token being run: its payload and payload length.
const uint8_t* gToken = nullptr;
uint32_t gTokenLength = 0;
ExprOpcodeHandler gExprOpcodeTable[256];

inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint64_t ReadLe64(const uint8_t* p) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}

inline int8_t Fail(int code) {
    ReportScriptErrorNoArgs(code, kFatal);
    return kStopFailed;
}

// Numbers are on the float path in the float modes, except inside an element
// reference: indexes are always integers.
inline bool OnFloatPath() { return (gMode == kExprFloat || gMode == kExprTextFloat) && gNesting == 0; }

inline ExprSlot* Push() {
    if (gDepth >= static_cast<uint32_t>(kExprStackSlots)) {
        Fail(kErrorExprTooComplex);
        return nullptr;
    }
    ExprSlot* s = &gStack[gDepth++];
    *s = {0, 0.0, 0};
    return s;
}

// Stores an integer value in a slot on the given path.
inline void StoreInt(ExprSlot& s, int64_t v, bool floatPath) {
    s.text = 0;
    if (floatPath) { s.d = static_cast<double>(v); s.i = 0; }
    else { s.i = v; s.d = 0.0; }
}
inline void StoreDouble(ExprSlot& s, double v, bool floatPath) {
    s.text = 0;
    if (floatPath) { s.d = v; s.i = 0; }
    else { s.i = TruncateToInt64(v); s.d = 0.0; }
}
// Results of comparisons and logical operators carry 1 or 0 in both fields, so
// they read correctly on either path.
inline void StoreTruth(ExprSlot& s, bool truth) {
    s.text = 0;
    s.i = truth ? 1 : 0;
    s.d = truth ? 1.0 : 0.0;
}

// Takes the next pool text; 0 after a reported failure.
uint16_t NewPoolText() {
    if (gNextText > static_cast<uint32_t>(kExprPoolTexts)) {
        Fail(kErrorExprTooComplex);
        return 0;
    }
    uint16_t index = static_cast<uint16_t>(gNextText++);
    if (!gPoolText[index]) {
        gPoolText[index].reset(new (std::nothrow) char[kScriptTextCapacity]);
        if (!gPoolText[index]) {
            Fail(kErrorOutOfMemory);
            return 0;
        }
    }
    gPoolText[index][0] = 0;
    gPoolLength[index] = 0;
    return index;
}

// Puts a copy of `text` into a new pool text held by slot s.
bool StorePoolText(ExprSlot& s, const char* text, size_t length) {
    // Texts are NUL-terminated: whatever follows a NUL is not part of the text.
    length = strnlen(text, length);
    if (length > kMaxTextLength) {
        Fail(kErrorExprTextTooLong);
        return false;
    }
    uint16_t index = NewPoolText();
    if (!index) return false;
    std::memcpy(gPoolText[index].get(), text, length);
    gPoolText[index][length] = 0;
    gPoolLength[index] = static_cast<uint16_t>(length);
    s = {0, 0.0, index};
    return true;
}

// Loads element `element` of a variable into slot s, by the variable's type.
bool LoadVariableValue(ExprSlot& s, const VariableRecord& r, uint32_t number, int64_t element, bool floatPath) {
    s = {0, 0.0, 0};
    if (number >= kFirstUserVariable) {
        const size_t e = static_cast<size_t>(element);
        const bool inRange = element >= 0 && element < r.elementCount;
        switch (r.type) {
        case kVariableInt:
            StoreInt(s, inRange && e < r.intValues.size() ? r.intValues[e] : 0, floatPath);
            return true;
        case kVariableDouble:
            StoreDouble(s, inRange && e < r.doubleValues.size() ? r.doubleValues[e] : 0.0, floatPath);
            return true;
        case kVariableText:
            if (inRange && e < r.texts.size()) return StorePoolText(s, r.texts[e].data(), r.texts[e].size());
            return StorePoolText(s, "", 0);
        default:
            return true;  // an undeclared variable reads as 0
        }
    }
    switch (r.type) {
    case kVariableInt: StoreInt(s, GetSystemVariableInt(number, element), floatPath); return true;
    case kVariableDouble: StoreDouble(s, GetSystemVariableDouble(number, element), floatPath); return true;
    case kVariableText: {
        uint16_t index = NewPoolText();
        if (!index) return false;
        char* out = gPoolText[index].get();
        GetSystemVariableString(number, element, out);
        gPoolLength[index] = static_cast<uint16_t>(std::strlen(out));
        s.text = index;
        return true;
    }
    default: return true;
    }
}

// ---- opcode handlers: each reads the current token and returns 0 to go on ----

int8_t RejectUnknownOpcode() { return Fail(kErrorExprBadByteCode); }

int8_t RejectVariableInConstant() {
    gExprNotConstant = 1;
    return kStopFailed;
}

template <int Bytes>
int8_t PushIntegerLiteral() {
    if (gTokenLength < Bytes) return Fail(kErrorExprBadByteCode);
    uint64_t raw = 0;
    for (int k = Bytes - 1; k >= 0; --k) raw = (raw << 8) | gToken[k];
    // Sign-extend from the literal's width.
    int64_t v = static_cast<int64_t>(raw << (64 - 8 * Bytes)) >> (64 - 8 * Bytes);
    ExprSlot* s = Push();
    if (!s) return 1;
    StoreInt(*s, v, OnFloatPath());
    return 0;
}

int8_t PushFloatLiteral() {
    if (gTokenLength < 8) return Fail(kErrorExprBadByteCode);
    uint64_t raw = ReadLe64(gToken);
    double v;
    std::memcpy(&v, &raw, sizeof v);
    ExprSlot* s = Push();
    if (!s) return 1;
    StoreDouble(*s, v, OnFloatPath());
    return 0;
}

// Text literal: a delimiter byte, the text, the delimiter again. "\\", "\n" and
// "\t" are escapes; a backslash before anything else is dropped; a two-byte
// character is copied whole, whatever its trail byte.
int8_t PushTextLiteral() {
    if (gTokenLength < 1) return Fail(kErrorExprBadByteCode);
    const uint8_t delimiter = gToken[0];
    ExprSlot* s = Push();
    if (!s) return 1;
    uint16_t index = NewPoolText();
    if (!index) return 1;
    char* out = gPoolText[index].get();
    size_t length = 0;
    uint32_t p = 1;
    for (;;) {
        if (p >= gTokenLength) return Fail(kErrorExprBadByteCode);  // no closing delimiter
        uint8_t b = gToken[p];
        if (b == delimiter) break;
        if (b == '\\') {
            uint8_t next = p + 1 < gTokenLength ? gToken[p + 1] : 0;
            char escaped = next == '\\' ? '\\' : next == 'n' ? '\n' : next == 't' ? '\t' : 0;
            if (!escaped) {
                ++p;  // the backslash is dropped; the next byte is handled normally
                continue;
            }
            if (length >= kMaxTextLength) return Fail(kErrorExprTextTooLong);
            out[length++] = escaped;
            p += 2;
            continue;
        }
        if (IsLeadByte(b)) {
            if (p + 1 >= gTokenLength) return Fail(kErrorExprBadByteCode);
            if (length + 2 > kMaxTextLength) return Fail(kErrorExprTextTooLong);
            out[length++] = static_cast<char>(b);
            out[length++] = static_cast<char>(gToken[p + 1]);
            p += 2;
            continue;
        }
        if (length >= kMaxTextLength) return Fail(kErrorExprTextTooLong);
        out[length++] = static_cast<char>(b);
        ++p;
    }
    out[length] = 0;
    // A NUL byte inside the literal ends the text, as it does for every reader of it.
    gPoolLength[index] = static_cast<uint16_t>(strnlen(out, length));
    s->text = index;
    return 0;
}

// Reads the marker and variable number of an "H", "V" or "v" token; false after
// a report when the payload is too short.
bool ReadVariableToken(uint32_t* number, uint8_t* marker) {
    if (gTokenLength < 3) {
        Fail(kErrorExprBadByteCode);
        return false;
    }
    *marker = gToken[0];
    *number = ReadLe16(gToken + 1);
    return true;
}

int8_t PushVariable() {
    uint32_t number;
    uint8_t marker;
    if (!ReadVariableToken(&number, &marker)) return 1;
    gEvalVariableRef.number = number;
    gEvalVariableRef.element = 0;
    // A declaration target names the variable only; nothing is read.
    if (gEvalDeclareMode && gNesting == 0) return 0;
    const VariableRecord* r = FindVariableRecord(number);
    if (!r) return Fail(kErrorNoSuchVariable);
    ExprSlot* s = Push();
    if (!s) return 1;
    return LoadVariableValue(*s, *r, number, 0, OnFloatPath()) ? 0 : 1;
}

int8_t OpenElementReference() {
    uint32_t number;
    uint8_t marker;
    if (!ReadVariableToken(&number, &marker)) return 1;
    // Every number 0..N has a record, declared or not; a number above N has none.
    if (!FindVariableRecord(number)) return Fail(kErrorNoSuchVariable);
    if (gNesting >= static_cast<uint32_t>(kExprMaxNesting)) return Fail(kErrorExprTooComplex);
    gReference[gNesting] = {gDepth, number, marker};
    if (!Push()) return 1;
    ++gNesting;
    return 0;
}

int8_t CloseElementReference() {
    if (gNesting == 0) return Fail(kErrorExprBadByteCode);
    --gNesting;
    const ReferenceLevel level = gReference[gNesting];
    const uint32_t count = gDepth - (level.placeholder + 1);
    if (count > static_cast<uint32_t>(kExprMaxIndexes)) return Fail(kErrorExprTooComplex);
    EvalVariableRef& ref = gEvalVariableRef;
    for (uint32_t k = 0; k < count; ++k) {
        const ExprSlot& slot = gStack[level.placeholder + 1 + k];
        if (slot.text) return Fail(kErrorExprTypeMismatch);
        ref.indexes[k] = slot.i;
    }
    // Indexes not given count as 0.
    for (uint32_t k = count; k < static_cast<uint32_t>(kExprMaxIndexes); ++k) ref.indexes[k] = 0;
    ref.indexCount = static_cast<uint8_t>(count);
    ref.number = level.number;
    gDepth = level.placeholder + 1;
    // The outermost reference of a declaration target is its dimension list.
    if (gEvalDeclareMode && gNesting == 0) return 0;

    const VariableRecord* r = FindVariableRecord(level.number);
    if (!r) return Fail(kErrorNoSuchVariable);
    int dims = r->dimensionCount;
    if (dims < 0) dims = 0;
    if (dims > kMaxVariableDimensions) dims = kMaxVariableDimensions;
    int64_t element = 0;
    for (int k = 0; k < dims; ++k) {
        const int64_t index = ref.indexes[k];
        const uint32_t size = r->sizes[k];
        if (index < 0 || index >= static_cast<int64_t>(size)) return Fail(kErrorIndexOutOfRange);
        element = element * size + index;
        // Declared variables stay far below this; the guard keeps the next step
        // (a factor below 2^32) from overflowing for a record with bogus sizes.
        if (element > INT64_MAX / 0x100000000LL) return Fail(kErrorIndexOutOfRange);
    }
    ref.element = element;
    gDepth = level.placeholder;
    ExprSlot* s = &gStack[gDepth++];
    return LoadVariableValue(*s, *r, level.number, element, OnFloatPath()) ? 0 : 1;
}

int8_t PushWholeVariable() {
    uint32_t number;
    uint8_t marker;
    if (!ReadVariableToken(&number, &marker)) return 1;
    gEvalVariableRef.number = number;
    gEvalVariableRef.element = 0;
    if (!FindVariableRecord(number)) return Fail(kErrorNoSuchVariable);
    gEvalVariableRef.wholeVariable = 1;
    return Push() ? 0 : 1;
}

int8_t Negate() {
    if (gDepth < 1) return Fail(kErrorExprBadByteCode);
    ExprSlot& s = gStack[gDepth - 1];
    if (OnFloatPath()) s.d = -s.d;
    else s.i = static_cast<int64_t>(0 - static_cast<uint64_t>(s.i));
    return 0;
}

int8_t NumberToText() {
    if (gDepth < 1) return Fail(kErrorExprBadByteCode);
    ExprSlot& s = gStack[gDepth - 1];
    if (s.text) return 0;
    char digits[512];
    std::to_chars_result r = OnFloatPath()
        ? std::to_chars(digits, digits + sizeof digits, s.d, std::chars_format::fixed, 6)
        : std::to_chars(digits, digits + sizeof digits, s.i);
    if (r.ec != std::errc()) return Fail(kErrorExprTextTooLong);
    return StorePoolText(s, digits, static_cast<size_t>(r.ptr - digits)) ? 0 : 1;
}

int8_t TextToNumber() {
    if (gDepth < 1) return Fail(kErrorExprBadByteCode);
    ExprSlot& s = gStack[gDepth - 1];
    if (!s.text) return 0;
    const char* text = gPoolText[s.text].get();
    const size_t length = gPoolLength[s.text];
    const bool floatPath = OnFloatPath();
    if (text[0] == '0' && text[1] == 'x') {
        char decimal[32];
        // A "0x" without readable digits (or with more than 16) stops the run
        // without a report, and that is no failure: the caller takes whatever
        // slot 0 holds (0 when it is this text) and its command goes on.
        if (ConvertHexLiteralToDecimal(decimal, text) < 0) return kStopQuietly;
        StoreInt(s, std::strtoll(decimal, nullptr, 10), floatPath);
        return 0;
    }
    bool hasPoint = false;
    for (size_t k = 0; k < length; ++k) {
        const char c = text[k];
        if (c == '.') hasPoint = true;
        else if (c != '-' && (c < '0' || c > '9')) return Fail(kErrorExprNotANumber);
    }
    if (hasPoint) {
        double v = 0.0;
        std::from_chars(text, text + length, v);  // locale-independent; an unreadable text stays 0
        StoreDouble(s, v, floatPath);
    } else {
        StoreInt(s, std::strtoll(text, nullptr, 10), floatPath);
    }
    return 0;
}

// Two-operand operators: the right operand is the top, the result replaces the
// left operand and the depth drops by one.
#define BINARY_OPERANDS()                                        \
    if (gDepth < 2) return Fail(kErrorExprBadByteCode);          \
    ExprSlot& left = gStack[gDepth - 2];                         \
    const ExprSlot& right = gStack[gDepth - 1];                  \
    const bool floatPath = OnFloatPath();                        \
    (void)floatPath;

inline int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

int8_t Add() {
    BINARY_OPERANDS();
    if (left.text && right.text) {
        const size_t a = gPoolLength[left.text], b = gPoolLength[right.text];
        if (a + b > kMaxTextLength) return Fail(kErrorExprTextTooLong);
        std::memcpy(gPoolText[left.text].get() + a, gPoolText[right.text].get(), b + 1);
        gPoolLength[left.text] = static_cast<uint16_t>(a + b);
    } else if (left.text || right.text) {
        return Fail(kErrorExprTypeMismatch);
    } else if (floatPath) {
        left.d += right.d;
    } else {
        left.i = WrapAdd(left.i, right.i);
    }
    --gDepth;
    return 0;
}

int8_t Subtract() {
    BINARY_OPERANDS();
    if (floatPath) left.d -= right.d;
    else left.i = WrapSub(left.i, right.i);
    left.text = 0;
    --gDepth;
    return 0;
}

int8_t Multiply() {
    BINARY_OPERANDS();
    if (floatPath) left.d *= right.d;
    else left.i = WrapMul(left.i, right.i);
    left.text = 0;
    --gDepth;
    return 0;
}

int8_t Divide() {
    BINARY_OPERANDS();
    if (floatPath) left.d = right.d == 0.0 ? 0.0 : left.d / right.d;
    else if (right.i == 0) left.i = 0;
    else if (right.i == -1) left.i = WrapSub(0, left.i);  // INT64_MIN / -1 wraps instead of trapping
    else left.i = left.i / right.i;
    left.text = 0;
    --gDepth;
    return 0;
}

// Remainder and the bitwise operators exist on the integer path only; on the
// float path the left operand stays as it is.
int8_t Remainder() {
    BINARY_OPERANDS();
    if (!floatPath) {
        left.i = (right.i == 0 || right.i == -1) ? 0 : left.i % right.i;
        left.text = 0;
    }
    --gDepth;
    return 0;
}

template <class Op>
int8_t Bitwise() {
    BINARY_OPERANDS();
    if (!floatPath) {
        left.i = Op{}(left.i, right.i);
        left.text = 0;
    }
    --gDepth;
    return 0;
}
struct AndOp { int64_t operator()(int64_t a, int64_t b) const { return a & b; } };
struct OrOp { int64_t operator()(int64_t a, int64_t b) const { return a | b; } };
struct XorOp { int64_t operator()(int64_t a, int64_t b) const { return a ^ b; } };

// A NaN counts as zero.
inline bool Truth(const ExprSlot& s, bool floatPath) { return floatPath ? (s.d != 0.0 && s.d == s.d) : s.i != 0; }

int8_t LogicalAnd() {
    BINARY_OPERANDS();
    StoreTruth(left, Truth(left, floatPath) && Truth(right, floatPath));
    --gDepth;
    return 0;
}

int8_t LogicalOr() {
    BINARY_OPERANDS();
    StoreTruth(left, Truth(left, floatPath) || Truth(right, floatPath));
    --gDepth;
    return 0;
}

template <bool Equal>
int8_t CompareEquality() {
    BINARY_OPERANDS();
    bool same;
    if (left.text && right.text) {
        const size_t a = gPoolLength[left.text];
        same = a == gPoolLength[right.text] && std::memcmp(gPoolText[left.text].get(), gPoolText[right.text].get(), a) == 0;
    } else if (left.text || right.text) {
        return Fail(kErrorExprTypeMismatch);
    } else {
        same = floatPath ? left.d == right.d : left.i == right.i;
    }
    StoreTruth(left, same == Equal);
    --gDepth;
    return 0;
}

// Ordering compares numbers only; a text's numeric fields are 0.
template <class Cmp>
int8_t CompareOrder() {
    BINARY_OPERANDS();
    StoreTruth(left, floatPath ? Cmp{}(left.d, right.d) : Cmp{}(left.i, right.i));
    --gDepth;
    return 0;
}
struct Greater { template <class T> bool operator()(T a, T b) const { return a > b; } };
struct Less { template <class T> bool operator()(T a, T b) const { return a < b; } };
struct GreaterEqual { template <class T> bool operator()(T a, T b) const { return a >= b; } };
struct LessEqual { template <class T> bool operator()(T a, T b) const { return a <= b; } };

#undef BINARY_OPERANDS

struct OpcodeTableInstaller {
    OpcodeTableInstaller() { FillExprOpcodeTable(kExprTableNormal); }
} gOpcodeTableInstaller;

// Runs the code in `mode`; the result is in slot 0.
inline void RunInMode(uint8_t mode, const uint8_t* code, uint32_t length) {
    gMode = mode;
    EvalExpr(code, length);
}

uint32_t CopyTextResult(char* out) {
    const uint16_t index = gStack[0].text;
    if (!index) return 0;
    std::memcpy(out, gPoolText[index].get(), static_cast<size_t>(gPoolLength[index]) + 1);
    return gPoolLength[index];
}

// Entries for expression types other than 1..4: the argument record is damaged.
void RejectExpressionType() {
    Fail(kErrorExprBadByteCode);
    gEvalLastRunFailed = 1;
}
int64_t RejectTypeInt(const uint8_t*, uint32_t) {
    RejectExpressionType();
    return 0;
}
double RejectTypeDouble(const uint8_t*, uint32_t) {
    RejectExpressionType();
    return 0.0;
}
uint32_t RejectTypeText(char*, const uint8_t*, uint32_t) {
    RejectExpressionType();
    return 0;
}

constexpr EvaluatorTables BuildEvaluatorTables() {
    EvaluatorTables t{};
    for (int k = 0; k < 256; ++k) {
        t.integer[k] = RejectTypeInt;
        t.real[k] = RejectTypeDouble;
        t.realFloat[k] = RejectTypeDouble;
        t.text[k] = RejectTypeText;
    }
    t.integer[1] = EvalExprInt;
    t.integer[2] = EvalExprFloatToInt;
    t.integer[3] = EvalExprInt;
    t.integer[4] = EvalExprFloatToInt;
    t.real[1] = EvalExprIntToDouble;
    t.real[2] = EvalExprDouble;
    t.real[3] = EvalExprIntToDouble;
    t.real[4] = EvalExprDouble;
    for (int k = 1; k <= 4; ++k) t.realFloat[k] = EvalExprDouble;
    t.text[1] = EvalExprString;
    t.text[2] = EvalExprString;
    t.text[3] = EvalExprString;
    t.text[4] = EvalExprStringFloat;
    return t;
}

}  // namespace

const EvaluatorTables gEvaluatorTables = BuildEvaluatorTables();

void FillExprOpcodeTable(uint8_t mode) {
    for (auto& h : gExprOpcodeTable) h = RejectUnknownOpcode;
    auto& t = gExprOpcodeTable;
    const bool constant = mode == kExprTableConstant;
    t['M'] = PushTextLiteral;
    t['H'] = constant ? RejectVariableInConstant : PushVariable;
    t['V'] = constant ? RejectVariableInConstant : OpenElementReference;
    t[')'] = CloseElementReference;
    t['v'] = constant ? RejectVariableInConstant : PushWholeVariable;
    t[','] = DoNothing;
    t['B'] = PushIntegerLiteral<1>;
    t['W'] = PushIntegerLiteral<2>;
    t['I'] = PushIntegerLiteral<4>;
    t['L'] = PushIntegerLiteral<8>;
    t['F'] = PushFloatLiteral;
    t['R'] = Negate;
    t['s'] = NumberToText;
    t['i'] = TextToNumber;
    t['+'] = Add;
    t['-'] = Subtract;
    t['*'] = Multiply;
    t['/'] = Divide;
    t['%'] = Remainder;
    t['A'] = Bitwise<AndOp>;
    t['O'] = Bitwise<OrOp>;
    t['^'] = Bitwise<XorOp>;
    t['&'] = LogicalAnd;
    t['|'] = LogicalOr;
    t['='] = CompareEquality<true>;
    t['!'] = CompareEquality<false>;
    t['>'] = CompareOrder<Greater>;
    t['<'] = CompareOrder<Less>;
    t['Z'] = CompareOrder<GreaterEqual>;
    t['S'] = CompareOrder<LessEqual>;
}

int EvalExpr(const uint8_t* code, uint32_t length) {
    gNextText = 1;
    gDepth = 0;
    gNesting = 0;
    gStack[0] = {0, 0.0, 0};
    StartEvalRun();
    uint32_t position = 0;
    while (position < length) {
        // A token must fit in the expression: opcode, length and the whole payload.
        if (length - position < 3) {
            Fail(kErrorExprBadByteCode);
            gEvalLastRunFailed = 1;
            return -1;
        }
        const uint8_t opcode = code[position];
        const uint32_t n = ReadLe16(code + position + 1);
        if (n > length - position - 3) {
            Fail(kErrorExprBadByteCode);
            gEvalLastRunFailed = 1;
            return -1;
        }
        gToken = code + position + 3;
        gTokenLength = n;
        if (const int8_t stop = gExprOpcodeTable[opcode](); stop != 0) {
            if (stop != kStopQuietly) gEvalLastRunFailed = 1;
            return -1;
        }
        position += 3 + n;
    }
    if (gNesting != 0) {  // an element reference without its ")"
        Fail(kErrorExprBadByteCode);
        gEvalLastRunFailed = 1;
        return -1;
    }
    return 0;
}

int64_t EvalExprInt(const uint8_t* code, uint32_t length) {
    RunInMode(kExprInteger, code, length);
    return gStack[0].i;
}

int64_t EvalExprFloatToInt(const uint8_t* code, uint32_t length) {
    RunInMode(kExprFloat, code, length);
    return TruncateToInt64(gStack[0].d);
}

double EvalExprIntToDouble(const uint8_t* code, uint32_t length) {
    RunInMode(kExprInteger, code, length);
    return static_cast<double>(gStack[0].i);
}

double EvalExprDouble(const uint8_t* code, uint32_t length) {
    RunInMode(kExprFloat, code, length);
    return gStack[0].d;
}

uint32_t EvalExprString(char* out, const uint8_t* code, uint32_t length) {
    RunInMode(kExprTextInteger, code, length);
    return CopyTextResult(out);
}

uint32_t EvalExprStringFloat(char* out, const uint8_t* code, uint32_t length) {
    RunInMode(kExprTextFloat, code, length);
    return CopyTextResult(out);
}

int ConvertHexLiteralToDecimal(char* out, const char* text) {
    if (text[0] != '0' || text[1] != 'x') return -1;
    uint64_t value = 0;
    int digits = 0;
    for (const char* p = text + 2;; ++p, ++digits) {
        const char c = *p;
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else break;
        if (digits == 16) return -1;
        value = (value << 4) | static_cast<uint64_t>(v);
    }
    if (digits == 0) return -1;
    std::snprintf(out, 24, "%" PRId64, static_cast<int64_t>(value));
    return 2 + digits;
}
