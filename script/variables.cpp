/*
 * Stores the script variables and their element values. Each record of gVariableTable holds a
 * type, a dimension count, sizes, an elementCount that RecountVariableElements derives from them,
 * and a value array of the matching type. ReplaceStorage recounts and then refills that array, and
 * the accessors check each element against both the count and the array actually held. Numbers
 * below kFirstUserVariable are read through gSystemVariableHooks, whose fallbacks read nothing and
 * refuse writes. Compound assignments dispatch through gElementAssignOp, indexed by operator 0 to
 * 8 and filled on first use.
 */
#include "script/variables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/shift_jis.h"

namespace {


// Until the system-variables module installs its getters, system variables read
// as nothing and cannot be written.
int64_t NoSystemInt(uint32_t, int64_t) { return 0; }
double NoSystemDouble(uint32_t, int64_t) { return 0.0; }
void NoSystemString(uint32_t, int64_t, char* out) { out[0] = 0; }
// Returning -1 makes a write to a system variable fail; the assignment command reports that as
// read-only.
int NoSystemSetInt(uint32_t, int64_t, int64_t) { return -1; }
int NoSystemSetString(uint32_t, int64_t, const char*, size_t) { return -1; }

}  // namespace

// One record per variable number; CreateVariableTable sizes it.
VariableTable gVariableTable;
SystemVariableHooks gSystemVariableHooks = {NoSystemInt, NoSystemDouble, NoSystemString, NoSystemSetInt,
                                            NoSystemSetString};
// Empty until FillElementAssignTable runs; the Apply functions fill it on their first call.
ElementAssignTable gElementAssignOp;

namespace {

// The element is addressable only when it lies within both the element count and
// the array actually held, so a record left half-declared by a failed declaration
// can never be read or written past its storage.
inline bool ElementInRange(const VariableRecord& r, int64_t element, size_t arraySize) {
    // With elementCount 10 but only 4 values held, element 5 is refused; negative elements are
    // always refused.
    return element >= 0 && element < r.elementCount && static_cast<uint64_t>(element) < arraySize;
}

// Reports an unknown number, whereas the readers below return a neutral value silently.
VariableRecord* RecordOrReport(uint32_t number) {
    VariableRecord* r = FindVariableRecord(number);
    if (!r) ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
    return r;
}

// Wrapping 64-bit arithmetic without signed overflow.
inline int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
// INT64_MIN - 1 wraps to INT64_MAX.
inline int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// Division and remainder with a non-zero divisor; INT64_MIN / -1 wraps instead of trapping.
inline int64_t SafeDiv(int64_t a, int64_t b) { return (b == -1) ? WrapSub(0, a) : a / b; }
// Any value modulo -1 is 0, and INT64_MIN % -1 can trap, so that divisor is answered without
// dividing; SafeDiv likewise turns INT64_MIN / -1 into INT64_MIN.
inline int64_t SafeRem(int64_t a, int64_t b) { return (b == -1) ? 0 : a % b; }

// --- integer group ---
#define INT_OP(name, body)                                                   \
    void name(VariableRecord& r, int64_t e, int64_t v) {                     \
        if (!ElementInRange(r, e, r.intValues.size())) return;               \
        int64_t& x = r.intValues[static_cast<size_t>(e)];                    \
        body;                                                                \
    }
// Integer operations in table order 0 to 8. Each ignores an element out of range, and division or
// remainder by 0 leaves the value as it was.
INT_OP(IntSet, x = v)
INT_OP(IntAdd, x = WrapAdd(x, v))
INT_OP(IntSub, x = WrapSub(x, v))
INT_OP(IntMul, x = WrapMul(x, v))
INT_OP(IntDiv, if (v != 0) x = SafeDiv(x, v))
INT_OP(IntRem, if (v != 0) x = SafeRem(x, v))
INT_OP(IntAnd, x &= v)
INT_OP(IntOr, x |= v)
INT_OP(IntXor, x ^= v)
#undef INT_OP

// --- float group: remainder and the bitwise operations work on the truncated integers ---
#define DOUBLE_OP(name, body)                                                \
    void name(VariableRecord& r, int64_t e, double v) {                      \
        if (!ElementInRange(r, e, r.doubleValues.size())) return;            \
        double& x = r.doubleValues[static_cast<size_t>(e)];                  \
        body;                                                                \
    }
DOUBLE_OP(DoubleSet, x = v)
DOUBLE_OP(DoubleAdd, x += v)
DOUBLE_OP(DoubleSub, x -= v)
DOUBLE_OP(DoubleMul, x *= v)
DOUBLE_OP(DoubleDiv, if (v != 0.0) x /= v)
DOUBLE_OP(DoubleRem, {
    int64_t b = TruncateToInt64(v);
    if (v != 0.0 && b != 0) x = static_cast<double>(SafeRem(TruncateToInt64(x), b));
})
DOUBLE_OP(DoubleAnd, x = static_cast<double>(TruncateToInt64(x) & TruncateToInt64(v)))
DOUBLE_OP(DoubleOr, x = static_cast<double>(TruncateToInt64(x) | TruncateToInt64(v)))
DOUBLE_OP(DoubleXor, x = static_cast<double>(TruncateToInt64(x) ^ TruncateToInt64(v)))
#undef DOUBLE_OP

// Replaces the value arrays after a successful recount; other types' arrays are
// released. Returns false on an allocation failure (reported).
template <class Fill>
int ReplaceStorage(uint32_t number, uint8_t type, Fill fill) {
    VariableRecord* r = RecordOrReport(number);
    if (!r) return -1;
    // The type is set before the recount, which reads only the dimension count and sizes.
    r->type = type;
    // A shape with a zero size or too many elements is refused here, before any storage is
    // released.
    if (RecountVariableElements(number) != 0) return -1;
    try {
        // Swapping with an empty vector releases the capacity, which clear() would keep, so the
        // new array is not allocated while the old one is held.
        std::vector<int64_t>().swap(r->intValues);
        std::vector<double>().swap(r->doubleValues);
        std::vector<std::string>().swap(r->texts);
        fill(*r, static_cast<size_t>(r->elementCount));
    } catch (const std::bad_alloc&) {
        // After a failed allocation all arrays are empty while elementCount stays set;
        // ElementInRange keeps every access out of them.
        std::vector<int64_t>().swap(r->intValues);
        std::vector<double>().swap(r->doubleValues);
        std::vector<std::string>().swap(r->texts);
        ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    return 0;
}

}  // namespace

int64_t TruncateToInt64(double value) {
    // 2^63 is exactly representable; anything at or beyond it (or NaN) has no int64.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
    // In range, the value is truncated toward zero: -2.7 gives -2 and 3.9 gives 3. NaN and 1e19
    // fail the check above and give INT64_MIN.
    return static_cast<int64_t>(value);
}

void ResetSystemVariableHooks() {
    // Restores the fallback hooks that read nothing and refuse every write.
    gSystemVariableHooks = {NoSystemInt, NoSystemDouble, NoSystemString, NoSystemSetInt, NoSystemSetString};
}

int64_t GetSystemVariableInt(uint32_t number, int64_t element) {
    return gSystemVariableHooks.getInt(number, element);
}
double GetSystemVariableDouble(uint32_t number, int64_t element) {
    return gSystemVariableHooks.getDouble(number, element);
}
void GetSystemVariableString(uint32_t number, int64_t element, char* out) {
    // Cleared first, so a hook that writes nothing leaves an empty text; out must hold
    // kScriptTextCapacity bytes.
    out[0] = 0;
    gSystemVariableHooks.getString(number, element, out);
    // Forces a terminator inside the buffer whatever the hook wrote.
    out[kScriptTextCapacity - 1] = 0;
}

int CreateVariableTable(uint32_t count) {
    try {
        // Built aside and swapped in, so a failed allocation keeps the existing table.
        std::vector<VariableRecord> records(count);
        gVariableTable.records.swap(records);
    } catch (const std::bad_alloc&) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    return 0;
}

void SetVariableShape(uint32_t number, uint8_t type, uint8_t dimensionCount, const uint32_t* sizes) {
    VariableRecord* r = FindVariableRecord(number);
    // An unknown number is ignored without a report.
    if (!r) return;
    const int dims = std::min<int>(dimensionCount, kMaxVariableDimensions);
    r->type = type;
    r->dimensionCount = static_cast<int8_t>(dims);
    // Sizes past the dimension count are zeroed. elementCount and the storage stay untouched until
    // a recount or allocation, and sizes must hold dims entries.
    for (int k = 0; k < kMaxVariableDimensions; ++k) r->sizes[k] = k < dims ? sizes[k] : 0;
}

int SetElementInt(uint32_t number, int64_t element, int64_t value) {
    VariableRecord* r = RecordOrReport(number);
    if (!r) return -1;
    // An integer goes into an int or float variable. Any other type is a reported type error,
    // while an element out of range fails silently.
    if (r->type == kVariableInt) {
        if (!ElementInRange(*r, element, r->intValues.size())) return -1;
        r->intValues[static_cast<size_t>(element)] = value;
        return 0;
    }
    if (r->type == kVariableDouble) {
        if (!ElementInRange(*r, element, r->doubleValues.size())) return -1;
        r->doubleValues[static_cast<size_t>(element)] = static_cast<double>(value);
        return 0;
    }
    ReportScriptErrorNoArgs(kErrorWrongValueType, kFatal);
    return -1;
}

int SetElementDouble(uint32_t number, int64_t element, double value) {
    VariableRecord* r = RecordOrReport(number);
    if (!r) return -1;
    if (r->type == kVariableInt) {
        if (!ElementInRange(*r, element, r->intValues.size())) return -1;
        // Stored through TruncateToInt64, so 3.9 becomes 3.
        r->intValues[static_cast<size_t>(element)] = TruncateToInt64(value);
        return 0;
    }
    if (r->type == kVariableDouble) {
        if (!ElementInRange(*r, element, r->doubleValues.size())) return -1;
        r->doubleValues[static_cast<size_t>(element)] = value;
        return 0;
    }
    ReportScriptErrorNoArgs(kErrorWrongValueType, kFatal);
    return -1;
}

int SetElementStringN(uint32_t number, int64_t element, const char* text, size_t length) {
    VariableRecord* r = RecordOrReport(number);
    if (!r) return -1;
    if (r->type != kVariableText) {
        ReportScriptErrorNoArgs(kErrorWrongValueType, kFatal);
        return -1;
    }
    // An element out of range fails without a report.
    if (!ElementInRange(*r, element, r->texts.size())) return -1;
    std::string& s = r->texts[static_cast<size_t>(element)];
    try {
        // assign() keeps the buffer when it is large enough, so equal or shorter
        // texts allocate nothing.
        s.assign(text, length);
    } catch (const std::bad_alloc&) {
        ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    return 0;
}

int SetElementString(uint32_t number, int64_t element, const char* text) {
    // text must be NUL-terminated; the terminator is not stored.
    return SetElementStringN(number, element, text, std::strlen(text));
}

int64_t GetElementInt(uint32_t number, int64_t element) {
    // System numbers go to the hooks without a record lookup. Unknown numbers, text variables and
    // elements out of range read as 0.
    if (number < kFirstUserVariable) return GetSystemVariableInt(number, element);
    const VariableRecord* r = FindVariableRecord(number);
    if (!r) return 0;
    if (r->type == kVariableInt)
        return ElementInRange(*r, element, r->intValues.size()) ? r->intValues[static_cast<size_t>(element)] : 0;
    if (r->type == kVariableDouble)
        return ElementInRange(*r, element, r->doubleValues.size())
                   ? TruncateToInt64(r->doubleValues[static_cast<size_t>(element)])
                   : 0;
    return 0;
}

double GetElementDouble(uint32_t number, int64_t element) {
    if (number < kFirstUserVariable) return GetSystemVariableDouble(number, element);
    const VariableRecord* r = FindVariableRecord(number);
    if (!r) return 0.0;
    if (r->type == kVariableDouble)
        return ElementInRange(*r, element, r->doubleValues.size()) ? r->doubleValues[static_cast<size_t>(element)] : 0.0;
    if (r->type == kVariableInt)
        return ElementInRange(*r, element, r->intValues.size())
                   ? static_cast<double>(r->intValues[static_cast<size_t>(element)])
                   : 0.0;
    return 0.0;
}

const char* GetElementString(uint32_t number, int64_t element) {
    VariableRecord* r = FindVariableRecord(number);
    // Even a system text variable needs a text-type record and an element in range before its hook
    // is asked.
    if (!r || r->type != kVariableText || !ElementInRange(*r, element, r->texts.size())) return nullptr;
    if (number < kFirstUserVariable) {
        char value[kScriptTextCapacity];
        // The hook's current value is copied into the record, so the pointer returned below refers
        // to storage that outlives this call.
        GetSystemVariableString(number, element, value);
        if (SetElementString(number, element, value) != 0) return nullptr;
    }
    // The pointer stays valid only until that element is written again.
    return r->texts[static_cast<size_t>(element)].data();
}

size_t GetElementStringLength(uint32_t number, int64_t element) {
    const VariableRecord* r = FindVariableRecord(number);
    if (!r || r->type != kVariableText || !ElementInRange(*r, element, r->texts.size())) return 0;
    return r->texts[static_cast<size_t>(element)].size();
}

int RecountVariableElements(uint32_t number) {
    VariableRecord* r = RecordOrReport(number);
    if (!r) return -1;
    int dims = r->dimensionCount;
    // A dimension count outside 0 to kMaxVariableDimensions is reported as too many elements; 0
    // dimensions give one element.
    if (dims < 0 || dims > kMaxVariableDimensions) {
        ReportScriptError(kErrorTooManyElements, kFatal, kMaxVariableElements);
        return -1;
    }
    int64_t count = 1;
    bool tooMany = false;
    // Sizes {100, 200} give 20000 elements. Once the product passes kMaxVariableElements the
    // multiplication stops but zero sizes are still checked, so an oversized first size followed
    // by a 0 is reported as having no elements.
    for (int k = 0; k < dims; ++k) {
        if (r->sizes[k] == 0) {
            ReportScriptErrorNoArgs(kErrorNoElements, kFatal);
            return -1;
        }
        if (!tooMany) {
            count *= r->sizes[k];  // both factors are at most 4,000,000 here: no overflow
            if (count > kMaxVariableElements) tooMany = true;
        }
    }
    if (tooMany) {
        ReportScriptError(kErrorTooManyElements, kFatal, kMaxVariableElements);
        return -1;
    }
    // elementCount changes only when the whole shape is accepted.
    r->elementCount = count;
    return 0;
}

int AllocIntVariable(uint32_t number, int64_t value) {
    return ReplaceStorage(number, kVariableInt, [&](VariableRecord& r, size_t n) { r.intValues.assign(n, value); });
}

int AllocFloatVariable(uint32_t number, double value) {
    return ReplaceStorage(number, kVariableDouble, [&](VariableRecord& r, size_t n) { r.doubleValues.assign(n, value); });
}

int AllocStringVariable(uint32_t number, const char* text, uint32_t length) {
    // Every element gets its own copy of length bytes of text, which need not be NUL-terminated.
    return ReplaceStorage(number, kVariableText,
                          [&](VariableRecord& r, size_t n) { r.texts.assign(n, std::string(text, length)); });
}

int ResizeVariableStorage(uint32_t number, int64_t n) {
    VariableRecord* r = RecordOrReport(number);
    if (!r) return -1;
    // Refuse before touching the variable, so a bad size loses nothing.
    if (n <= 0) {
        ReportScriptErrorNoArgs(kErrorNoElements, kFatal);
        return -1;
    }
    if (n > kMaxVariableElements) {
        ReportScriptError(kErrorTooManyElements, kFatal, kMaxVariableElements);
        return -1;
    }
    try {
        // Existing values up to n are kept and new ones start at 0, 0.0 or the empty text; other
        // types keep their storage.
        switch (r->type) {
        case kVariableInt: r->intValues.resize(static_cast<size_t>(n), 0); break;
        case kVariableDouble: r->doubleValues.resize(static_cast<size_t>(n), 0.0); break;
        case kVariableText: r->texts.resize(static_cast<size_t>(n)); break;
        default: break;
        }
    } catch (const std::bad_alloc&) {
        ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    // sizes[0] becomes n and the recount multiplies in any further sizes, so a multi-dimensional
    // variable can count more elements than the n values held; ElementInRange bounds access by
    // both.
    if (r->dimensionCount < 1) r->dimensionCount = 1;
    r->sizes[0] = static_cast<uint32_t>(n);
    return RecountVariableElements(number);
}


void FillElementAssignTable() {
    // The order is the operator number: set, add, subtract, multiply, divide, remainder, and, or,
    // xor.
    gElementAssignOp = {
        {IntSet, IntAdd, IntSub, IntMul, IntDiv, IntRem, IntAnd, IntOr, IntXor},
        {DoubleSet, DoubleAdd, DoubleSub, DoubleMul, DoubleDiv, DoubleRem, DoubleAnd, DoubleOr, DoubleXor},
    };
}

int ApplyElementAssignInt(uint32_t number, int64_t element, uint8_t assignOperator, int64_t value) {
    VariableRecord* r = FindVariableRecord(number);
    // An unknown number, another type or an operator above 8 returns -1 without a report; an
    // element out of range is ignored but still returns 0.
    if (!r || r->type != kVariableInt || assignOperator > 8) return -1;
    // A null first entry means the table has not been filled yet.
    if (!gElementAssignOp.intOps[0]) FillElementAssignTable();
    gElementAssignOp.intOps[assignOperator](*r, element, value);
    return 0;
}

int ApplyElementAssignDouble(uint32_t number, int64_t element, uint8_t assignOperator, double value) {
    VariableRecord* r = FindVariableRecord(number);
    if (!r || r->type != kVariableDouble || assignOperator > 8) return -1;
    if (!gElementAssignOp.doubleOps[0]) FillElementAssignTable();
    gElementAssignOp.doubleOps[assignOperator](*r, element, value);
    return 0;
}
