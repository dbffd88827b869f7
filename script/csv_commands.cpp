// The CSV commands: the reader stores the fields of a data file into a text
// array, the counter counts them. Both walk the file with the same quote rules:
// a double quote holds commas together up to the line end, a single quote until
// it is closed, even across lines.
#include <cstring>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/resource_files.h"
#include "core/shift_jis.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

constexpr uint32_t kReadCsvCommand = 7;
constexpr uint32_t kCountCsvCommand = 8;

// Both commands name the file by argument 0.
constexpr uint32_t kCsvFileArgument = 0;
constexpr uint32_t kReadCsvOutput = 1;
enum CountCsvArgument : uint32_t { kCountCsvFields = 1, kCountCsvOutput = 2 };

// A file name holds at most 263 bytes, a field at most 4095.
constexpr size_t kCsvNameCapacity = 264;
constexpr size_t kCsvFieldCapacity = 4096;

// The file argument as a resource name: lower case, "/" as "\" (never a trail byte).
// False after a report when the name does not fit its buffer.
bool BuildCsvFileName(char (&name)[kCsvNameCapacity]) {
    const ArgumentSlot* a = FindArgument(kCsvFileArgument);
    const char* text = a && a->text ? a->text : "";
    const size_t length = std::strlen(text);
    if (length >= kCsvNameCapacity) {
        // A cut name could open another file: refuse it as not found.
        ReportError(kErrorFileMissing, kFatal, text);
        return false;
    }
    std::memcpy(name, text, length + 1);
    LowercaseAsciiInPlace(name);
    for (size_t i = 0; name[i]; ++i) {
        const auto b = static_cast<uint8_t>(name[i]);
        if (IsLeadByte(b) && name[i + 1]) ++i;
        else if (b == '/') name[i] = '\\';
    }
    return true;
}

// Loads the named file; false after the loader's report.
bool LoadCsvFile(ResourceLocator* locator) {
    char name[kCsvNameCapacity];
    if (!BuildCsvFileName(name)) return false;
    return LoadResourceFile(locator, name, 1, 1) == 0;
}

// The length of the line end at i (CR LF 2, a lone CR or LF 1), 0 for none.
inline size_t LineEndLength(const uint8_t* d, size_t i, size_t n) {
    if (d[i] == '\r') return i + 1 < n && d[i + 1] == '\n' ? 2 : 1;
    return d[i] == '\n' ? 1 : 0;
}

inline size_t CharacterLength(uint8_t b) { return IsLeadByte(b) ? 2 : 1; }

// The reader's field store: element k of the receiving variable. A field is cut
// at a NUL byte, as a text is; one longer than 4095 bytes is refused.
struct FieldWriter {
    uint32_t variable;
    int64_t k = 0;
    bool Store(const uint8_t* start, size_t length) {
        const void* nul = std::memchr(start, 0, length);
        if (nul) length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - start);
        if (length >= kCsvFieldCapacity) {
            ReportScriptErrorNoArgs(kErrorExprTextTooLong, kFatal);
            return false;
        }
        // Beyond the variable's size the field is dropped without a message.
        SetElementStringN(variable, k++, reinterpret_cast<const char*>(start), length);
        return true;
    }
};

}  // namespace

int8_t CmdReadCsvFile() {
    if (!FillArgumentSlots(kReadCsvCommand)) return kCommandFailed;
    const ArgumentSlot* out = FindArgument(kReadCsvOutput);
    if (!out || !FindVariableRecord(out->variableNumber)) {
        ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
        return kCommandFailed;
    }
    ResourceLocator locator;
    if (!LoadCsvFile(&locator)) return kCommandFailed;
    // The appended line end closes the last line.
    std::vector<uint8_t> data = std::move(locator.buffer);
    data.resize(locator.size);
    data.push_back('\r');
    data.push_back('\n');
    const uint8_t* d = data.data();
    const size_t n = data.size();

    FieldWriter field{out->variableNumber};
    size_t i = 0, s = 0;
    bool doubleQuote = false, singleQuote = false, content = false, comma = false, lineEmpty = true;
    bool atComma = false;
    if (d[0] == ',') {
        if (!field.Store(d, 0)) return kCommandFailed;
        i = s = 1;
        comma = true;
        lineEmpty = false;
        atComma = true;  // go on as after a separating comma
    }
    while (true) {
        if (!atComma) {
            const uint8_t b = d[i];
            if (const size_t end = LineEndLength(d, i, n)) {
                if (comma && !field.Store(d + s, i - s)) return kCommandFailed;
                if (lineEmpty && !field.Store(d + i, 0)) return kCommandFailed;
                i += end;
                s = i;
                doubleQuote = content = comma = false;
                lineEmpty = true;  // an open single quote stays open
            } else if (b == '"') {
                doubleQuote = !doubleQuote;
                ++i;
            } else if (b == '\'') {
                singleQuote = !singleQuote;
                ++i;
            } else if ((b == ' ' || b == '\t') && !content) {
                s = ++i;  // leading blanks and tabs are not part of the field
            } else {
                i += CharacterLength(b);
                content = true;
                lineEmpty = false;
            }
        }
        atComma = false;
        while (i < n && d[i] == ',' && !doubleQuote && !singleQuote) {
            if (!field.Store(d + s, i - s)) return kCommandFailed;
            s = ++i;
            comma = true;
            content = lineEmpty = false;
        }
        if (i >= n) break;
    }
    return kCommandContinue;
}

int8_t CmdCountCsvFields() {
    if (!FillArgumentSlots(kCountCsvCommand)) return kCommandFailed;
    if (!HasArgument(kCountCsvFields)) return kCommandContinue;
    const ArgumentSlot* out = FindArgument(kCountCsvOutput);
    if (!out || !FindVariableRecord(out->variableNumber)) {
        ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
        return kCommandFailed;
    }
    ResourceLocator locator;
    if (!LoadCsvFile(&locator)) return kCommandFailed;
    const uint8_t* d = locator.buffer.data();
    const size_t n = locator.size;

    int64_t count = 0;
    size_t i = 0;
    bool doubleQuote = false, singleQuote = false, lineEmpty = true;
    bool atComma = false;
    if (n > 0 && d[0] == ',') {
        count = 1;
        i = 1;
        lineEmpty = false;
        atComma = true;
    }
    while (i < n) {
        if (!atComma) {
            const uint8_t b = d[i];
            if (const size_t end = LineEndLength(d, i, n)) {
                if (!lineEmpty) ++count;
                i += end;
                doubleQuote = false;
                lineEmpty = true;
            } else if (b == '"') {
                doubleQuote = !doubleQuote;
                ++i;
            } else if (b == '\'') {
                singleQuote = !singleQuote;
                ++i;
            } else if ((b == ' ' || b == '\t') && lineEmpty) {
                ++i;
            } else {
                i += CharacterLength(b);
                lineEmpty = false;
            }
        }
        atComma = false;
        while (i < n && d[i] == ',' && !doubleQuote && !singleQuote) {
            ++count;
            ++i;
            lineEmpty = false;
        }
    }
    SetElementInt(out->variableNumber, out->element, count);
    return kCommandContinue;
}
