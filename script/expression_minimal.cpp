// The part of the expression evaluator that the loader uses, until the full
// evaluator replaces it: text results built from text literals, text variables and
// "+", in normal and constant mode. Any other opcode is refused with error 900030.
#include <cstring>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "script/loader_links.h"
#include "script/script_data.h"

// Set to 1 when a variable opcode is met in constant mode. This code only ever sets it and never
// clears it.
uint8_t gExprNotConstant = 0;

namespace {
uint8_t gTableMode = kExprTableNormal;
// Results are cut to 4095 bytes so that, with the terminating zero, they fit the 4096-byte `out`
// buffer.
constexpr size_t kTextLimit = 4095;

// The first payload byte is the delimiter. Bytes are copied until the delimiter appears again
// (true) or the payload runs out (false). A backslash followed by a byte other than \, n or t is
// dropped, and that byte is handled as an ordinary byte on the next pass. For example, the payload
// "a\nb" gives a, newline, b and returns true.
bool ReadLiteral(const uint8_t* payload, uint16_t size, std::string* out) {
    if (size < 1) return false;
    uint8_t delimiter = payload[0];
    for (uint16_t i = 1; i < size; ++i) {
        uint8_t c = payload[i];
        if (c == delimiter) return true;
        // A byte of 0x81 or above is copied together with the byte after it, so that second byte
        // is never taken as the delimiter or a backslash.
        if (c >= 0x81 && i + 1 < size) {
            out->push_back(static_cast<char>(c));
            out->push_back(static_cast<char>(payload[++i]));
        } else if (c == '\\' && i + 1 < size) {
            uint8_t e = payload[i + 1];
            if (e == '\\') out->push_back('\\'), ++i;
            else if (e == 'n') out->push_back('\n'), ++i;
            else if (e == 't') out->push_back('\t'), ++i;
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
    return false;
}
}  // namespace

void FillExprOpcodeTable(uint8_t mode) { gTableMode = mode; }

uint32_t EvalExprString(char* out, const uint8_t* code, uint32_t length) {
    std::vector<std::string> stack;
    uint32_t position = 0;
    // Each instruction is an opcode byte, a 16-bit little-endian payload size, then the payload;
    // for example, size bytes 0x05 0x01 give 261. Decoding stops when fewer than 3 bytes remain.
    while (position + 3 <= length) {
        uint8_t opcode = code[position];
        uint16_t size = static_cast<uint16_t>(code[position + 1] | code[position + 2] << 8);
        const uint8_t* payload = code + position + 3;
        // A payload running past the end stops decoding; whatever was already stacked is still
        // used.
        if (size > length - position - 3) break;
        position += 3 + size;
        if (opcode == 'M') {
            std::string text;
            // A literal with no closing delimiter still pushes the text read so far.
            ReadLiteral(payload, size, &text);
            stack.push_back(std::move(text));
        } else if (opcode == 'H' || opcode == 'V' || opcode == 'v') {
            // In constant mode, H, V and v all mark the result as not constant, before the opcode
            // is looked at further.
            if (gTableMode == kExprTableConstant) {
                gExprNotConstant = 1;
                return 0;
            }
            if (opcode != 'H' || size < 3) {
                ReportScriptErrorNoArgs(900030, kFatal);
                return 0;
            }
            // Payload bytes 1 and 2 give the variable number (little-endian); element 0 is read,
            // and a missing string becomes empty text.
            const char* text = GetElementString(static_cast<uint32_t>(payload[1] | payload[2] << 8), 0);
            stack.emplace_back(text ? text : "");
        } else if (opcode == '+' && stack.size() >= 2) {
            // Pops the right operand and appends it to the left one: ["ab","c"] becomes ["abc"].
            std::string right = std::move(stack.back());
            stack.pop_back();
            stack.back() += right;
        } else {
            ReportScriptErrorNoArgs(900030, kFatal);
            return 0;
        }
    }
    // An empty stack leaves `out` untouched and gives length 0.
    if (stack.empty()) return 0;
    // The bottom entry is the result; any entries above it are ignored.
    std::string& result = stack.front();
    if (result.size() > kTextLimit) result.resize(kTextLimit);
    std::memcpy(out, result.c_str(), result.size() + 1);
    return static_cast<uint32_t>(result.size());
}
