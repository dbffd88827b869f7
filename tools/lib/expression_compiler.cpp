/*
 * Compiles one script expression into the engine's token byte code. A recursive-descent Parser
 * reads the source once and appends tokens to the output as it goes, operands first and each
 * operator after them. It tracks each subexpression's value kind, so mixes of text and number fail
 * at compile time. Every token is an opcode byte, a u16 little-endian payload length and the
 * payload. Once parsing ends, PeakValueCount replays the code to check the engine's stack limit,
 * and only the first error message is reported.
 */
#include "tools/lib/expression_compiler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/shift_jis.h"
#include "platform/text_encoding.h"
#include "script/expression_evaluator.h"

namespace {

// Writes the opcode, the payload length low byte then high byte, and the payload: EmitToken(code,
// 'R') appends 'R', 0, 0. The size must fit in 16 bits.
void EmitToken(std::vector<uint8_t>& code, uint8_t opcode, const void* payload = nullptr, size_t size = 0) {
    code.push_back(opcode);
    code.push_back(static_cast<uint8_t>(size));
    code.push_back(static_cast<uint8_t>(size >> 8));
    const auto* bytes = static_cast<const uint8_t*>(payload);
    code.insert(code.end(), bytes, bytes + size);
}

// Picks the narrowest signed width: 100 gives 'B' with 1 byte, 300 gives 'W' with 2, 70000 gives
// 'I' with 4 and 2^40 gives 'L' with 8. The payload is the value's bytes in host memory order.
void EmitInteger(std::vector<uint8_t>& code, int64_t value) {
    if (value >= INT8_MIN && value <= INT8_MAX) {
        int8_t v = static_cast<int8_t>(value);
        EmitToken(code, 'B', &v, 1);
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        int16_t v = static_cast<int16_t>(value);
        EmitToken(code, 'W', &v, 2);
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        int32_t v = static_cast<int32_t>(value);
        EmitToken(code, 'I', &v, 4);
    } else {
        EmitToken(code, 'L', &value, 8);
    }
}

void EmitVariable(std::vector<uint8_t>& code, uint8_t opcode, uint16_t number) {
    // A zero byte, then the variable number low byte first: variable 258 gives 00 02 01.
    uint8_t payload[3] = {0, static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)};
    EmitToken(code, opcode, payload, 3);
}

// A parsed subexpression: its value kind, whether it still names a variable or element, and that
// variable's number.
struct Operand {
    ValueKind kind = ValueKind::kInt;
    bool namesElement = false;
    uint16_t variable = 0;
};

// The most values the engine's stack holds at once while it runs `code`, counted
// as its evaluator does: literals, variables and the placeholder of an element
// reference push one; an operator takes two and leaves one; the end of a
// reference leaves its placeholder's slot holding the element.
size_t PeakValueCount(const std::vector<uint8_t>& code) {
    // Steps from token to token by each token's length field, ignoring a truncated last token. For
    // $1 + $2 * 3 the code is H H B * +, giving depths 1 2 3 2 1 and a peak of 3.
    size_t depth = 0, peak = 0;
    std::vector<size_t> placeholders;
    for (size_t at = 0; at + 3 <= code.size(); at += 3 + (code[at + 1] | code[at + 2] << 8)) {
        switch (code[at]) {
            case 'M': case 'H': case 'v': case 'B': case 'W': case 'I': case 'L': case 'F':
                ++depth;
                break;
            case 'V':
                // The depth before the placeholder is remembered so the matching ')' can drop the
                // index values pushed above it.
                placeholders.push_back(depth++);
                break;
            case ')':
                if (!placeholders.empty()) {
                    // Back to one value above the placeholder's position: the indexes are gone and
                    // the element fills the placeholder's slot.
                    depth = placeholders.back() + 1;
                    placeholders.pop_back();
                }
                break;
            // These tokens leave the count unchanged.
            case 'R': case 's': case 'i': case ',':
                break;
            default:  // the two-operand operators
                // The guard keeps the unsigned depth from wrapping below zero on code that has an
                // operator with no operands before it.
                if (depth > 0) --depth;
                break;
        }
        peak = std::max(peak, depth);
    }
    return peak;
}

class Parser {
public:
    Parser(std::string_view source, const VariableNames& names, CompiledExpression* out)
        : source_(source), names_(names), out_(out) {}

    // Parses the whole source as one lowest-level expression; text left over, as in "1 2" stopping
    // at "2", fails with up to 8 of its characters quoted.
    bool Run(std::string* error) {
        Operand result;
        bool ok = ParseBinary(0, &result);
        SkipSpace();
        if (ok && position_ != source_.size()) ok = Fail("unexpected '" + std::string(source_.substr(position_, 8)) + "'");
        // The check runs on the finished code because the stack depth depends on the order of all
        // tokens, not on any single step.
        if (ok && PeakValueCount(out_->code) > static_cast<size_t>(kExprStackSlots))
            ok = Fail("expression holds more than " + std::to_string(kExprStackSlots) +
                      " values at once: too complex for the engine (error 160020)");
        if (!ok) {
            *error = error_;
            return false;
        }
        // The kind and variable are copied out only on success; on failure, out keeps whatever
        // code was emitted up to that point.
        out_->kind = result.kind;
        out_->namesElement = result.namesElement;
        out_->variable = result.variable;
        return true;
    }

private:
    struct BinaryOperator {
        const char* text;
        uint8_t opcode;
        int level;
    };
    // Lowest precedence first; longer spellings before their prefixes.
    static constexpr BinaryOperator kOperators[] = {
        {"||", '|', 0}, {"&&", '&', 1}, {"|", 'O', 2}, {"^", '^', 3}, {"&", 'A', 4},
        {"==", '=', 5}, {"!=", '!', 5}, {"<=", 'S', 6}, {">=", 'Z', 6}, {"<", '<', 6},
        {">", '>', 6},  {"+", '+', 7},  {"-", '-', 7},  {"*", '*', 8}, {"/", '/', 8},
        {"%", '%', 8},
    };
    // One past the highest binary level (8); ParseBinary hands this level straight to ParseUnary.
    static constexpr int kTopLevel = 9;

    // Keeps only the first message, so an inner failure is not replaced by the callers that fail
    // on the way out.
    bool Fail(const std::string& message) {
        if (error_.empty()) error_ = message;
        return false;
    }
    void SkipSpace() {
        while (position_ < source_.size() && std::isspace(static_cast<unsigned char>(source_[position_]))) ++position_;
    }
    bool Accept(std::string_view text) {
        SkipSpace();
        if (source_.substr(position_, text.size()) != text) return false;
        position_ += text.size();
        return true;
    }
    // Skips whitespace, then matches only operators of the requested level, so at level 6 "<=" is
    // tried before "<".
    const BinaryOperator* PeekOperator(int level) {
        SkipSpace();
        for (const BinaryOperator& op : kOperators) {
            size_t n = std::strlen(op.text);
            if (op.level != level || source_.substr(position_, n) != op.text) continue;
            // "|" and "&" must not be the start of "||" and "&&".
            if (n == 1 && (op.opcode == 'O' || op.opcode == 'A') && position_ + 1 < source_.size() &&
                source_[position_ + 1] == op.text[0])
                continue;
            return &op;
        }
        return nullptr;
    }

    // Each level parses its operands at the next level up, then loops while an operator of its own
    // level follows. This makes every binary operator left-associative: 1 - 2 - 3 emits 1 2 - 3 -.
    // The opcode goes after both operands with an empty payload.
    bool ParseBinary(int level, Operand* result) {
        if (level == kTopLevel) return ParseUnary(result);
        if (!ParseBinary(level + 1, result)) return false;
        while (const BinaryOperator* op = PeekOperator(level)) {
            position_ += std::strlen(op->text);
            Operand right;
            if (!ParseBinary(level + 1, &right)) return false;
            if (!Combine(*op, *result, right, result)) return false;
            out_->code.push_back(op->opcode);
            out_->code.push_back(0);
            out_->code.push_back(0);
        }
        return true;
    }

    // Texts allow only '+' (giving text) and '==' or '!=' (giving 1 or 0). For numbers, levels 0
    // to 6 give an integer, and levels 7 and 8 give a float when either side is a float, so 1 +
    // 2.0 is a float and 1 < 2.0 an integer.
    bool Combine(const BinaryOperator& op, const Operand& left, const Operand& right, Operand* result) {
        bool leftText = left.kind == ValueKind::kText, rightText = right.kind == ValueKind::kText;
        Operand combined;
        if (leftText || rightText) {
            if (leftText != rightText)
                return Fail(std::string("'") + op.text + "' mixes a text and a number (use str() or num())");
            if (op.opcode == '+') {
                combined.kind = ValueKind::kText;
            } else if (op.opcode == '=' || op.opcode == '!') {
                combined.kind = ValueKind::kInt;
            } else {
                return Fail(std::string("'") + op.text + "' does not take texts");
            }
        } else if (op.level <= 1 || op.level == 5 || op.level == 6) {
            combined.kind = ValueKind::kInt;  // logic and comparisons give 1 or 0
        } else if (op.level >= 2 && op.level <= 4) {
            combined.kind = ValueKind::kInt;  // bitwise operators work on integers
        } else {
            combined.kind = left.kind == ValueKind::kFloat || right.kind == ValueKind::kFloat ? ValueKind::kFloat
                                                                                                : ValueKind::kInt;
        }
        *result = combined;
        return true;
    }

    // Every operand is parsed here, and every kind of nesting comes back here one
    // level deeper: a bracket, an element reference, a function's argument, a
    // unary operator. The engine runs element references nested at most
    // kExprMaxNesting deep (160020 beyond); the compiler holds all nesting to the
    // same bound, which also bounds its own recursion on any text.
    bool ParseUnary(Operand* result) {
        // Checked before the increment, so at most kExprMaxNesting + 1 calls can be active at
        // once.
        if (nesting_ > kExprMaxNesting)
            return Fail("expression nested more than " + std::to_string(kExprMaxNesting) +
                        " levels deep: too complex for the engine (error 160020)");
        ++nesting_;
        const bool ok = ParseUnaryOperand(result);
        --nesting_;
        return ok;
    }

    bool ParseUnaryOperand(Operand* result) {
        SkipSpace();
        // A digit right after '-' makes a negative literal; anything else is parsed and followed
        // by an 'R' token, so -.5 takes the 'R' path because '.' is not a digit.
        if (Accept("-")) {
            SkipSpace();
            // A literal takes its sign directly.
            if (position_ < source_.size() && std::isdigit(static_cast<unsigned char>(source_[position_])))
                return ParseNumber(true, result);
            if (!ParseUnary(result)) return false;
            if (result->kind == ValueKind::kText) return Fail("'-' does not take a text");
            EmitToken(out_->code, 'R');
            // The negated value is no longer a variable.
            result->namesElement = false;
            return true;
        }
        // A unary plus emits nothing.
        if (Accept("+")) return ParseUnary(result);
        return ParsePrimary(result);
    }

    bool ParsePrimary(Operand* result) {
        SkipSpace();
        if (position_ >= source_.size()) return Fail("missing operand");
        char c = source_[position_];
        // A leading '.' counts as a number only when a digit follows, so ".5" parses while a lone
        // "." fails as unexpected.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && position_ + 1 < source_.size() &&
                                                            std::isdigit(static_cast<unsigned char>(source_[position_ + 1]))))
            return ParseNumber(false, result);
        if (c == '"') return ParseText(result);
        if (c == '$') return ParseVariable(result);
        if (c == '(') {
            ++position_;
            if (!ParseBinary(0, result)) return false;
            if (!Accept(")")) return Fail("missing ')'");
            // Brackets hide a variable: ($1) no longer names it.
            result->namesElement = false;
            return true;
        }
        // Any word that starts with a letter is taken as a function call.
        if (std::isalpha(static_cast<unsigned char>(c))) return ParseFunction(result);
        return Fail(std::string("unexpected '") + c + "'");
    }

    bool ParseFunction(Operand* result) {
        size_t start = position_;
        while (position_ < source_.size() && std::isalnum(static_cast<unsigned char>(source_[position_]))) ++position_;
        std::string name(source_.substr(start, position_ - start));
        if (!Accept("(")) return Fail("unknown word '" + name + "'");
        // whole($n) emits a 'v' token and always has kind int; NoteVariableType still runs so that
        // a float variable sets usesFloat.
        if (name == "whole") {
            SkipSpace();
            uint16_t number;
            if (!ReadVariableName(&number)) return false;
            if (!Accept(")")) return Fail("missing ')' after whole(");
            EmitVariable(out_->code, 'v', number);
            *result = Operand{ValueKind::kInt, true, number};
            NoteVariableType(number);
            return true;
        }
        if (name != "str" && name != "num") return Fail("unknown function '" + name + "'");
        Operand inner;
        // str() and num() take a whole expression, and the conversion token follows its code.
        if (!ParseBinary(0, &inner)) return false;
        if (!Accept(")")) return Fail("missing ')' after " + name + "(");
        if (name == "str") {
            if (inner.kind == ValueKind::kText) return Fail("str() takes a number");
            EmitToken(out_->code, 's');
            *result = Operand{ValueKind::kText};
        } else {
            if (inner.kind != ValueKind::kText) return Fail("num() takes a text");
            EmitToken(out_->code, 'i');
            *result = Operand{ValueKind::kInt};
        }
        return true;
    }

    bool ParseNumber(bool negative, Operand* result) {
        const char* begin = source_.data() + position_;
        size_t available = source_.size() - position_;
        // Copies the rest of the source so the number parsers stop at its end; position_ then
        // advances by the characters used.
        std::string digits(begin, available);
        *result = Operand{};
        // The digits after "0x" are read in base 16 and negated in unsigned arithmetic, so -0x10
        // emits -16.
        if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            char* end = nullptr;
            errno = 0;
            unsigned long long value = std::strtoull(digits.c_str() + 2, &end, 16);
            if (end == digits.c_str() + 2 || errno == ERANGE) return Fail("bad hexadecimal number");
            position_ += end - digits.c_str();
            EmitInteger(out_->code, static_cast<int64_t>(negative ? 0 - value : value));
            return true;
        }
        size_t length = 0;
        bool isFloat = false;
        // Collects digits, '.', 'e' or 'E' (plus one sign right after an exponent letter); any '.'
        // or exponent makes it a float, and "1e" is collected whole and then rejected by the end
        // check below.
        while (length < digits.size()) {
            char d = digits[length];
            if (std::isdigit(static_cast<unsigned char>(d))) {
                ++length;
            } else if (d == '.' || d == 'e' || d == 'E') {
                isFloat = true;
                ++length;
                if ((d == 'e' || d == 'E') && length < digits.size() && (digits[length] == '-' || digits[length] == '+'))
                    ++length;
            } else {
                break;
            }
        }
        std::string text = digits.substr(0, length);
        position_ += length;
        if (isFloat) {
            char* end = nullptr;
            double value = std::strtod(text.c_str(), &end);
            if (end != text.c_str() + text.size()) return Fail("bad number '" + text + "'");
            if (negative) value = -value;
            EmitToken(out_->code, 'F', &value, 8);
            result->kind = ValueKind::kFloat;
            out_->usesFloat = true;
            return true;
        }
        errno = 0;
        unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        // A negative literal may reach 2^63, so -9223372036854775808 is accepted while the same
        // digits without '-' fail.
        uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
        if (errno == ERANGE || value > limit) return Fail("integer '" + text + "' out of range");
        // The unsigned 0 - value wraps to the two's-complement bits, so 2^63 becomes INT64_MIN.
        EmitInteger(out_->code, negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value));
        return true;
    }

    // Gathers the quoted text as UTF-8; only backslash-quote is unescaped, and any other backslash
    // pair is copied as its two characters.
    bool ParseText(Operand* result) {
        ++position_;  // opening quote
        std::string utf8;
        while (true) {
            if (position_ >= source_.size()) return Fail("unterminated text");
            char c = source_[position_++];
            if (c == '"') break;
            if (c == '\\' && position_ < source_.size() && source_[position_] == '"') {
                utf8.push_back('"');
                ++position_;
                continue;
            }
            if (c == '\\' && position_ < source_.size()) {
                // Other escapes go to the engine as they stand: \\ \n \t.
                utf8.push_back(c);
                utf8.push_back(source_[position_++]);
                continue;
            }
            utf8.push_back(c);
        }
        // The text must come back unchanged from Shift-JIS, or it holds characters that Shift-JIS
        // cannot write.
        std::string sjis = Utf8ToSjis(utf8);
        if (SjisToUtf8(sjis) != utf8) return Fail("text cannot be written in Shift-JIS: " + utf8);
        std::vector<uint8_t> literal = TextLiteralCode(sjis);
        if (literal.empty())
            return Fail("text cannot be a literal: too long, no free delimiter byte, or its last byte would "
                        "start a two-byte character (half-width katakana at the end)");
        out_->code.insert(out_->code.end(), literal.begin(), literal.end());
        *result = Operand{ValueKind::kText};
        return true;
    }

    // A name starting with a digit is a variable number from 0 to 65535 written in digits only, so
    // $12a fails; any other name must be a known alias.
    bool ReadVariableName(uint16_t* number) {
        if (!Accept("$")) return Fail("expected a variable");
        size_t start = position_;
        while (position_ < source_.size() &&
               (std::isalnum(static_cast<unsigned char>(source_[position_])) || source_[position_] == '_'))
            ++position_;
        std::string name(source_.substr(start, position_ - start));
        if (name.empty()) return Fail("expected a variable name after '$'");
        if (std::isdigit(static_cast<unsigned char>(name[0]))) {
            char* end = nullptr;
            unsigned long value = std::strtoul(name.c_str(), &end, 10);
            if (*end || value > 0xFFFF) return Fail("bad variable number $" + name);
            *number = static_cast<uint16_t>(value);
            return true;
        }
        auto alias = names_.aliases.find(name);
        if (alias == names_.aliases.end()) return Fail("unknown variable $" + name);
        *number = alias->second;
        return true;
    }

    // Numbers with no declared type count as type 1 (int); type 2 gives float and marks the
    // expression as using floats, and type 3 gives text.
    ValueKind NoteVariableType(uint16_t number) {
        auto type = names_.types.find(number);
        uint8_t declared = type == names_.types.end() ? 1 : type->second;
        if (declared == 2) {
            out_->usesFloat = true;
            return ValueKind::kFloat;
        }
        return declared == 3 ? ValueKind::kText : ValueKind::kInt;
    }

    bool ParseVariable(Operand* result) {
        uint16_t number;
        if (!ReadVariableName(&number)) return false;
        ValueKind kind = NoteVariableType(number);
        // An element reference emits a 'V' placeholder, the index expressions separated by commas
        // (which emit nothing), then ')'; only text indexes are rejected here.
        if (Accept("[")) {
            EmitVariable(out_->code, 'V', number);
            // Element indexes are always integers.
            do {
                Operand index;
                if (!ParseBinary(0, &index)) return false;
                if (index.kind == ValueKind::kText) return Fail("an element index must be a number");
            } while (Accept(","));
            if (!Accept("]")) return Fail("missing ']'");
            EmitToken(out_->code, ')');
        } else {
            // A plain variable emits 'H'.
            EmitVariable(out_->code, 'H', number);
        }
        *result = Operand{kind, true, number};
        return true;
    }

    std::string_view source_;
    const VariableNames& names_;
    CompiledExpression* out_;
    size_t position_ = 0;
    int nesting_ = 0;
    std::string error_;
};

}  // namespace

// Clears out first so nothing from an earlier compile survives, then runs a fresh Parser.
bool CompileExpression(std::string_view source, const VariableNames& names, CompiledExpression* out,
                       std::string* error) {
    *out = CompiledExpression{};
    return Parser(source, names, out).Run(error);
}

// Returns an 'M' token whose payload is delimiter, text, delimiter. It returns an empty vector
// when the text ends in a lone lead byte, when no candidate delimiter is free, or when the payload
// would exceed 0xFFFF bytes.
std::vector<uint8_t> TextLiteralCode(std::string_view sjis) {
    // The engine walks the text in characters, a byte 0x81-0xFF taking the next byte
    // with it; the delimiter must be a byte that never starts a character here.
    bool used[256] = {};
    for (size_t i = 0; i < sjis.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(sjis[i]);
        // Both bytes of a two-byte character are skipped, so a trail byte equal to '"' does not
        // keep '"' from being the delimiter.
        if (IsLeadByte(c)) {
            if (i + 1 >= sjis.size()) return {};
            ++i;
            continue;
        }
        used[c] = true;
    }
    int delimiter = -1;
    // Preferred delimiters in order: a text holding " but no ' is wrapped in '.
    for (int candidate : {'"', '\'', '`', '|', '~', '#'})
        if (!used[candidate]) {
            delimiter = candidate;
            break;
        }
    // The fallback takes the lowest unused byte from 1 to 0x7F other than backslash; zero is never
    // a candidate.
    for (int candidate = 1; delimiter < 0 && candidate < 0x80; ++candidate)
        if (!used[candidate] && candidate != '\\') delimiter = candidate;
    if (delimiter < 0 || sjis.size() + 2 > 0xFFFF) return {};
    std::vector<uint8_t> payload;
    payload.push_back(static_cast<uint8_t>(delimiter));
    payload.insert(payload.end(), sjis.begin(), sjis.end());
    payload.push_back(static_cast<uint8_t>(delimiter));
    std::vector<uint8_t> code;
    EmitToken(code, 'M', payload.data(), payload.size());
    return code;
}
