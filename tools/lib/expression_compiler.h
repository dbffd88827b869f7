// Turns an infix expression of the script text form into the engine's postfix
// expression byte code: tokens [u8 opcode][u16 n][n payload bytes].
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The value an expression yields, as far as the writer can tell.
enum class ValueKind : uint8_t { kInt, kFloat, kText };

// What the writer knows about variables: names given to numbers, and declared types
// (1 int, 2 float, 3 text).
struct VariableNames {
    std::map<std::string, uint16_t> aliases;
    std::map<uint16_t, uint8_t> types;
};

struct CompiledExpression {
    std::vector<uint8_t> code;
    ValueKind kind = ValueKind::kInt;
    bool usesFloat = false;     // a float literal or float variable takes part
    bool namesElement = false;  // the whole expression is a variable or an element
    uint16_t variable = 0;      // that variable, when namesElement
    // The expression type of an argument record: 1 integer, 2 float, 3 text with
    // integer arithmetic, 4 text with float arithmetic.
    uint8_t ExpressionType() const {
        if (kind == ValueKind::kText) return usesFloat ? 4 : 3;
        return usesFloat ? 2 : 1;
    }
};

// Compiles `source` (UTF-8; text literals are written as Shift-JIS). False with a
// message in `error` on a syntax error.
bool CompileExpression(std::string_view source, const VariableNames& names, CompiledExpression* out,
                       std::string* error);

// Byte code of a text literal holding `sjis` as it stands (no escapes added).
std::vector<uint8_t> TextLiteralCode(std::string_view sjis);
