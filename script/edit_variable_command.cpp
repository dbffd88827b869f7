// The variable edit command: number and text conversion, substring and
// deletion by characters, width and case conversions of texts, and resizing,
// inserting into and deleting from one-dimensional arrays.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/shift_jis.h"
#include "script/assignment_operators.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/text_width_case.h"
#include "script/variables.h"

namespace {

constexpr uint32_t kEditCommand = 85;


// Argument ids.
enum : uint32_t {
    kSource = 0, kTarget = 1, kDelete = 2, kSubstring = 3, kStart = 4, kLength = 5, kConvert = 6,
    kUpperAscii = 7, kUpperAll = 8, kLowerAscii = 9, kLowerAll = 10, kWiden = 11, kNarrow = 12,
    kResize = 13, kInsert = 14, kRemove = 15,
};

// 配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。
constexpr char kResizeNotOneDimension[] =
    "\x94z\x97\xF1\x83T\x83" "C\x83Y\x82\xF0\x95\xCF\x8DX\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82\xB5"
    "\x82\xBD\x82\xAA\x81" "A\x82\xB1\x82\xCC\x95\xCF\x90\x94\x82\xCD\x82P\x8E\x9F\x8C\xB3\x94z\x97\xF1\x82\xC5"
    "\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// 変更後の配列サイズが不正です。
constexpr char kResizeInvalidSize[] =
    "\x95\xCF\x8DX\x8C\xE3\x82\xCC\x94z\x97\xF1\x83T\x83" "C\x83Y\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81" "B";
// 配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。
constexpr char kInsertNotOneDimension[] =
    "\x94z\x97\xF1\x91}\x93\xFC\x8F\x88\x97\x9D\x82\xF0\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82\xB5"
    "\x82\xBD\x82\xAA\x81" "A\x82\xB1\x82\xCC\x95\xCF\x90\x94\x82\xCD\x82P\x8E\x9F\x8C\xB3\x94z\x97\xF1\x82\xC5"
    "\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// 配列削除処理をしようとしましたが、この変数は１次元配列ではありません。
constexpr char kRemoveNotOneDimension[] =
    "\x94z\x97\xF1\x8D\xED\x8F\x9C\x8F\x88\x97\x9D\x82\xF0\x82\xB5\x82\xE6\x82\xA4\x82\xC6\x82\xB5\x82\xDC\x82\xB5"
    "\x82\xBD\x82\xAA\x81" "A\x82\xB1\x82\xCC\x95\xCF\x90\x94\x82\xCD\x82P\x8E\x9F\x8C\xB3\x94z\x97\xF1\x82\xC5"
    "\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";

int64_t IntArgument(uint32_t id) {
    const ArgumentSlot* a = FindArgument(id);
    return a ? a->value : 0;
}

// A variable element named by an argument.
struct ElementRef {
    uint32_t number = kNoVariable;
    int64_t element = 0;
    VariableRecord* record = nullptr;
};

// The element of argument `id`; false after error 108010 when the argument
// names no variable.
bool NamedElement(const ArgumentSlot* a, ElementRef* out) {
    out->record = a ? FindVariableRecord(a->variableNumber) : nullptr;
    if (!out->record) {
        ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
        return false;
    }
    out->number = a->variableNumber;
    out->element = a->element;
    return true;
}

std::string ElementText(const ElementRef& e) {
    const char* text = GetElementString(e.number, e.element);
    return text ? std::string(text, GetElementStringLength(e.number, e.element)) : std::string();
}

// ---- Conversion between numbers and texts ------------------------------------

int8_t ConvertElement(const ElementRef& source, const ArgumentSlot* targetSlot) {
    ElementRef target;
    if (!NamedElement(targetSlot, &target)) return kCommandFailed;
    const uint8_t a = source.record->type;
    const uint8_t b = target.record->type;
    if ((a <= kVariableDouble && b < kVariableText) || a == b) {
        ReportScriptErrorNoArgs(kErrorConversionTypes, kFatal);
        return kCommandFailed;
    }
    char digits[400];  // the longest "%f" text of a double is 317 bytes
    if (a == kVariableInt || a == kVariableDouble) {
        const std::to_chars_result r =
            a == kVariableInt
                ? std::to_chars(digits, digits + sizeof digits - 1, GetElementInt(source.number, source.element))
                : std::to_chars(digits, digits + sizeof digits - 1, GetElementDouble(source.number, source.element),
                                std::chars_format::fixed, 6);
        *r.ptr = 0;
        return SetElementString(target.number, target.element, digits) == 0 ? kCommandContinue : kCommandFailed;
    }
    if (a != kVariableText) {  // an undeclared source holds no value to convert
        ReportScriptErrorNoArgs(kErrorConversionTypes, kFatal);
        return kCommandFailed;
    }
    const std::string text = ElementText(source);
    if (text.compare(0, 2, "0x") == 0) {
        // Unreadable hexadecimal fails the conversion without a report: the
        // target keeps its value and the task's turn ends (an expression, by
        // contrast, goes on with the value its evaluation left).
        if (ConvertHexLiteralToDecimal(digits, text.c_str()) < 0) return kCommandFailed;
        return SetElementInt(target.number, target.element, std::strtoll(digits, nullptr, 10)) == 0 ? kCommandContinue
                                                                                                   : kCommandFailed;
    }
    bool point = false;
    for (char c : text) {
        if (c == '.') point = true;
        else if (!(c >= '0' && c <= '9') && c != '-') {
            ReportScriptErrorNoArgs(kErrorExprNotANumber, kFatal);
            return kCommandFailed;
        }
    }
    int result;
    if (point) {
        double value = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), value);  // locale-independent
        result = SetElementDouble(target.number, target.element, value);
    } else {
        result = SetElementInt(target.number, target.element, std::strtoll(text.c_str(), nullptr, 10));
    }
    return result == 0 ? kCommandContinue : kCommandFailed;
}

// ---- Texts --------------------------------------------------------------------

// The element that receives a text result: the target when given, else the
// source. Both must be text variables.
bool TextOperands(const ElementRef& source, const ArgumentSlot* targetSlot, ElementRef* out) {
    if (targetSlot) {
        if (!NamedElement(targetSlot, out)) return false;
    } else {
        *out = source;
    }
    if (source.record->type != kVariableText || out->record->type != kVariableText) {
        ReportScriptErrorNoArgs(kErrorNotTextVariable, kFatal);
        return false;
    }
    return true;
}

// The length of the character at i by the engine's byte-length table; a lead
// byte at the very end counts alone.
inline size_t CharacterLength(const std::string& text, size_t i) {
    return IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// Substring (keep = true) or deletion of the characters from argument 4 (1 for
// the first) for argument 5 characters.
int8_t CutText(const ElementRef& source, const ArgumentSlot* targetSlot, bool keep) {
    ElementRef target;
    if (!TextOperands(source, targetSlot, &target)) return kCommandFailed;
    const std::string text = ElementText(source);
    const int64_t start = IntArgument(kStart);
    const int64_t count = IntArgument(kLength);
    size_t position = 0;
    for (int64_t k = 1; k < start; ++k) {
        if (position < text.size()) position += CharacterLength(text, position);
        if (position >= text.size()) {
            ReportScriptErrorNoArgs(keep ? kErrorSubstringStart : kErrorDeletionStart, kFatal);
            return kCommandFailed;
        }
    }
    const size_t first = position;
    for (int64_t k = 0; k < count; ++k) {
        if (position >= text.size()) {
            ReportScriptErrorNoArgs(keep ? kErrorSubstringLength : kErrorDeletionLength, kFatal);
            return kCommandFailed;
        }
        position += CharacterLength(text, position);
    }
    const std::string result =
        keep ? text.substr(first, position - first) : text.substr(0, first) + text.substr(position);
    return SetElementStringN(target.number, target.element, result.data(), result.size()) == 0 ? kCommandContinue
                                                                                               : kCommandFailed;
}

std::string ConvertText(uint32_t id, const std::string& text) {
    switch (id) {
    case kWiden: return WidenSjisText(text);
    case kNarrow: return NarrowSjisText(text);
    case kUpperAll: return UppercaseSjisText(text);
    case kLowerAll: return LowercaseSjisText(text);
    default: {
        std::string copy = text;
        if (id == kUpperAscii) UppercaseAsciiInPlace(copy.data());
        else LowercaseAsciiInPlace(copy.data());
        return copy;
    }
    }
}

// One width or case conversion, always from the source text.
int8_t ConvertTextElement(uint32_t id, const ElementRef& source, const ArgumentSlot* targetSlot) {
    ElementRef target;
    if (!TextOperands(source, targetSlot, &target)) return kCommandFailed;
    const std::string text = ElementText(source);
    const std::string result = ConvertText(id, text);
    // Widening can double a text; the result must still fit the text buffers.
    if (result.size() >= kScriptTextCapacity && result.size() > text.size()) {
        ReportScriptErrorNoArgs(kErrorExprTextTooLong, kFatal);
        return kCommandFailed;
    }
    return SetElementStringN(target.number, target.element, result.data(), result.size()) == 0 ? kCommandContinue
                                                                                               : kCommandFailed;
}

// ---- One-dimensional arrays --------------------------------------------------------

// The new size of a resize: the argument's operator on the current size. A
// product beyond 64 bits would wrap onto a size that looks valid, so it counts
// as too large.
int64_t NewArraySize(const ArgumentSlot& a, int64_t current) {
    int64_t product;
    if (a.assignOperator == 3 && __builtin_mul_overflow(current, a.value, &product)) return INT64_MAX;
    return ApplyOperator(static_cast<int32_t>(a.assignOperator), current, a.value);
}

bool IsOneDimensional(const ElementRef& array, const char* message) {
    if (array.record->dimensionCount == 1) return true;
    ShowMessageBox("", message);
    return false;
}

int8_t ResizeArray(const ElementRef& array) {
    if (!IsOneDimensional(array, kResizeNotOneDimension)) return kCommandFailed;
    const ArgumentSlot* a = FindArgument(kResize);
    const int64_t current = array.record->sizes[0];
    const int64_t size = NewArraySize(*a, current);
    if (size < 1) {
        ShowMessageBox("", kResizeInvalidSize);
        return kCommandFailed;
    }
    if (size != current && ResizeVariableStorage(array.number, size) != 0) return kCommandFailed;
    return kCommandContinue;
}

void CopyArrayElement(const ElementRef& array, int64_t from, int64_t to) {
    switch (array.record->type) {
    case kVariableInt: SetElementInt(array.number, to, GetElementInt(array.number, from)); break;
    case kVariableDouble: SetElementDouble(array.number, to, GetElementDouble(array.number, from)); break;
    case kVariableText: {
        const std::string text = ElementText({array.number, from, array.record});
        SetElementStringN(array.number, to, text.data(), text.size());
        break;
    }
    default: break;
    }
}

void ClearArrayElement(const ElementRef& array, int64_t element) {
    switch (array.record->type) {
    case kVariableInt: SetElementInt(array.number, element, 0); break;
    case kVariableDouble: SetElementDouble(array.number, element, 0.0); break;
    case kVariableText: SetElementString(array.number, element, ""); break;
    default: break;
    }
}

// The index of an insert or delete; a negative one would reach before the
// array and is refused.
bool ArrayIndex(uint32_t id, int64_t* index) {
    *index = IntArgument(id);
    if (*index >= 0) return true;
    ReportScriptErrorNoArgs(kErrorIndexOutOfRange, kFatal);
    return false;
}

// Moves the elements from the index on up by one (the last one's value is
// lost) and clears the element at the index.
int8_t InsertArrayElement(const ElementRef& array) {
    if (!IsOneDimensional(array, kInsertNotOneDimension)) return kCommandFailed;
    int64_t i;
    if (!ArrayIndex(kInsert, &i)) return kCommandFailed;
    const int64_t n = array.record->elementCount;
    if (i >= n - 1) {
        ClearArrayElement(array, n - 1);
        return kCommandContinue;
    }
    for (int64_t e = n - 1; e > i; --e) CopyArrayElement(array, e - 1, e);
    ClearArrayElement(array, i);
    return kCommandContinue;
}

// Moves the elements after the index down by one and clears the last one.
int8_t RemoveArrayElement(const ElementRef& array) {
    if (!IsOneDimensional(array, kRemoveNotOneDimension)) return kCommandFailed;
    int64_t i;
    if (!ArrayIndex(kRemove, &i)) return kCommandFailed;
    const int64_t n = array.record->elementCount;
    if (i >= n - 1) {
        ClearArrayElement(array, i);  // nothing beyond the array
        return kCommandContinue;
    }
    for (int64_t e = i; e < n - 1; ++e) CopyArrayElement(array, e + 1, e);
    ClearArrayElement(array, n - 1);
    return kCommandContinue;
}

}  // namespace

int8_t CmdEditVariable() {
    if (!FillArgumentSlots(kEditCommand)) return kCommandFailed;
    ElementRef source;
    if (!NamedElement(FindArgument(kSource), &source)) return kCommandFailed;
    const ArgumentSlot* target = FindArgument(kTarget);

    if (HasArgument(kConvert)) return ConvertElement(source, target);
    if (HasArgument(kSubstring)) return CutText(source, target, true);
    if (HasArgument(kDelete)) return CutText(source, target, false);
    for (uint32_t id : {kWiden, kNarrow, kUpperAscii, kUpperAll, kLowerAscii, kLowerAll})
        if (HasArgument(id) && ConvertTextElement(id, source, target) != kCommandContinue) return kCommandFailed;
    if (HasArgument(kResize) && ResizeArray(source) != kCommandContinue) return kCommandFailed;
    if (HasArgument(kInsert) && InsertArrayElement(source) != kCommandContinue) return kCommandFailed;
    if (HasArgument(kRemove) && RemoveArrayElement(source) != kCommandContinue) return kCommandFailed;
    return kCommandContinue;
}
