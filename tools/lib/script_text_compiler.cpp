/*
 * Compiles a line-based game script text into a ScriptProject and writes that project as a folder
 * of compiled files. TextCompiler reads the text line by line, strips comments and dispatches each
 * statement. Settings lines fill project fields, while assignments, blocks, loops and commands
 * emit command records into the current file's script. Ifs and loops are emitted with zero index
 * records and kept on a stack of open blocks; later elif, else and end lines patch those records
 * to the commands they jump to. The first failing check keeps its message, which Run turns into a
 * "line N:" error.
 */
#include "tools/lib/script_text_compiler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "core/config_files.h"
#include "core/scramble_keys.h"
#include "platform/text_encoding.h"
#include "tools/lib/command_definitions.h"
#include "tools/lib/expression_compiler.h"

namespace {

// Command numbers the compiler emits for statements not written as commands. The patched index
// records belong to the branch, block and loop commands.
constexpr uint8_t kSlotTestBranch = 11;
constexpr uint8_t kSlotOpenBlock = 30;
constexpr uint8_t kSlotJumpToBlockEnd = 31;
constexpr uint8_t kSlotCloseBlock = 34;
constexpr uint8_t kSlotAssign = 39;
constexpr uint8_t kSlotStartLoop = 41;
constexpr uint8_t kSlotIterateLoop = 44;
constexpr uint8_t kSlotEndMessage = 64;
constexpr uint8_t kSlotDeclareFloat = 20;
constexpr uint8_t kSlotDeclareInt = 36;
constexpr uint8_t kSlotDeclareString = 75;

// isspace gets the byte as unsigned char, so bytes above 127, as in UTF-8 text, never reach it as
// negative values.
std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

// The line without its comment ("#" outside a text literal).
std::string_view StripComment(std::string_view line) {
    // Inside a text, a backslash skips the next byte, so \" does not end the text and a following
    // # stays in the literal.
    bool inText = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inText && c == '\\') {
            ++i;
        } else if (c == '"') {
            inText = !inText;
        } else if (c == '#' && !inText) {
            return line.substr(0, i);
        }
    }
    return line;
}

// False when a quoted text of the line holds more than `limit` UTF-8
// characters. Read before the line is copied anywhere, so a text far too long
// for the engine is refused without being held several times over.
bool QuotedTextsFit(std::string_view line, size_t limit) {
    bool inText = false;
    size_t characters = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<uint8_t>(line[i]);
        if (!inText) {
            inText = c == '"';
            characters = 0;
            continue;
        }
        if (c == '"') {
            inText = false;
            continue;
        }
        if (c == '\\' && i + 1 < line.size()) ++i;  // the escaped byte is part of the text
        // Only bytes that are not UTF-8 continuation bytes (top bits 10) are counted, so three
        // two-byte characters count 3, not 6. An escape's backslash is skipped and only the byte
        // after it counts. The count restarts at each opening quote.
        if ((static_cast<uint8_t>(line[i]) & 0xC0) != 0x80 && ++characters > limit) return false;
    }
    return true;
}

// The start of a long text for a message (a refused expression may run to
// many kilobytes), cut between two UTF-8 characters.
std::string Excerpt(const std::string& text) {
    // Cuts at byte 60, stepping back over continuation bytes so no character is split, and marks
    // the cut with "...".
    constexpr size_t kShown = 60;
    if (text.size() <= kShown) return text;
    size_t end = kShown;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

// Succeeds only when the Shift-JIS result converts back to the same UTF-8, so a character lost or
// changed in conversion makes it fail. The output is written either way.
bool ToSjis(const std::string& utf8, std::string* sjis) {
    *sjis = Utf8ToSjis(utf8);
    return SjisToUtf8(*sjis) == utf8;
}

// A quoted text at the start of `text` (escape \" only); the rest goes to `rest`.
bool ReadQuoted(std::string_view text, std::string* value, std::string* rest) {
    // Only \" is an escape; any other backslash stays in the value. A missing closing quote
    // returns false. The trimmed text after the quote goes to rest, so callers refuse trailing
    // words by checking it.
    std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed[0] != '"') return false;
    value->clear();
    for (size_t i = 1; i < trimmed.size(); ++i) {
        if (trimmed[i] == '\\' && i + 1 < trimmed.size() && trimmed[i + 1] == '"') {
            value->push_back('"');
            ++i;
        } else if (trimmed[i] == '"') {
            *rest = Trim(std::string_view(trimmed).substr(i + 1));
            return true;
        } else {
            value->push_back(trimmed[i]);
        }
    }
    return false;
}

// A 0x or 0X after an optional sign selects base 16, and everything else is decimal, so "010" is
// ten. The whole text must be consumed and fit long long, so "12a" fails.
bool ParseInteger(const std::string& text, int64_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    bool hex = text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X');
    long long parsed = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    if (*end || errno == ERANGE) return false;
    *value = parsed;
    return true;
}

// Only a text strtod consumes entirely is accepted: "1.5" passes, "1.5f" fails.
bool ParseDouble(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return *end == 0;
}

// Gives the operator code stored in argument records: 0 for a plain '=', 1 to 8 for the compound
// forms and -1 for any other character. Callers test for > 0 to recognise a compound operator.
int AssignOperatorCode(char op) {
    switch (op) {
        case 0: return 0;
        case '+': return 1;
        case '-': return 2;
        case '*': return 3;
        case '/': return 4;
        case '%': return 5;
        case '&': return 6;
        case '|': return 7;
        case '^': return 8;
        default: return -1;
    }
}

// One "key[:type][op]=expression" item of a command line.
struct ArgumentText {
    std::string key;
    // Letters after ':' in the key, or empty. Command maps them to an expression type.
    std::string type;
    // The compound operator character before '=', or 0 for a plain '='.
    char op = 0;
    // The trimmed value text, running up to the next argument's key.
    std::string expression;
};

// Finds where the next argument starts at or after `from`: a word at the start or
// after a blank, then an optional ":type", an optional operator and a single "=".
// Returns the position of the word and fills the item's head, or npos.
size_t FindArgumentStart(const std::string& text, size_t from, ArgumentText* head, size_t* valueStart) {
    // Quoted texts are skipped and parentheses and brackets are counted. So in "a=f(b=1) c=2",
    // only a and c start arguments.
    int depth = 0;
    bool inText = false;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (inText) {
            if (c == '\\') ++i;
            else if (c == '"') inText = false;
            continue;
        }
        if (c == '"') {
            inText = true;
            continue;
        }
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if (depth != 0 || !(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) continue;
        // A key must follow a blank or start the text, so in "x+y=1" the y is not taken as a key.
        if (i > 0 && !std::isspace(static_cast<unsigned char>(text[i - 1]))) continue;
        size_t j = i;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
        ArgumentText item;
        item.key = text.substr(i, j - i);
        if (j < text.size() && text[j] == ':') {
            size_t k = j + 1;
            while (k < text.size() && std::isalpha(static_cast<unsigned char>(text[k]))) ++k;
            item.type = text.substr(j + 1, k - j - 1);
            j = k;
        }
        if (j < text.size() && AssignOperatorCode(text[j]) > 0 && j + 1 < text.size() && text[j + 1] == '=') {
            item.op = text[j];
            ++j;
        }
        // A following second '=' makes "a==b" a comparison inside a value rather than an argument.
        if (j < text.size() && text[j] == '=' && (j + 1 >= text.size() || text[j + 1] != '=')) {
            *head = item;
            *valueStart = j + 1;
            return i;
        }
        // Skips the rest of the word so its later characters are not tried as keys; the loop's ++i
        // resumes just after it.
        i = j - 1;
    }
    return std::string::npos;
}

// Each value runs from its '=' to the next key and is trimmed, so values may hold blanks: "a=1 + 2
// b=3" gives a = "1 + 2" and b = "3". An all-blank text yields no items and succeeds. Text before
// the first key, or a key with no value, fails.
bool SplitArguments(const std::string& text, std::vector<ArgumentText>* items, std::string* error) {
    ArgumentText head;
    size_t valueStart = 0;
    size_t start = FindArgumentStart(text, 0, &head, &valueStart);
    if (start == std::string::npos) {
        if (!Trim(text).empty()) *error = "expected arguments of the form key=value";
        return Trim(text).empty();
    }
    if (!Trim(text.substr(0, start)).empty()) {
        *error = "unexpected '" + Trim(text.substr(0, start)) + "' before the arguments";
        return false;
    }
    while (start != std::string::npos) {
        ArgumentText next;
        size_t nextValue = 0;
        size_t nextStart = FindArgumentStart(text, valueStart, &next, &nextValue);
        head.expression = Trim(text.substr(valueStart, nextStart == std::string::npos ? std::string::npos
                                                                                        : nextStart - valueStart));
        if (head.expression.empty()) {
            *error = "argument " + head.key + " has no value";
            return false;
        }
        items->push_back(head);
        head = next;
        start = nextStart;
        valueStart = nextValue;
    }
    return true;
}

// Splits "target op= value" at its assignment; false when the line has none.
bool SplitAssignment(const std::string& text, std::string* target, char* op, std::string* value) {
    // Only the first '=' outside texts, parentheses and brackets counts. For example, "$1000 += 3"
    // gives target "$1000", op '+' and value "3", while "$1000 <= 3" returns false because that
    // first '=' belongs to a comparison.
    int depth = 0;
    bool inText = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inText) {
            if (c == '\\') ++i;
            else if (c == '"') inText = false;
            continue;
        }
        if (c == '"') inText = true;
        if (c == '[' || c == '(') ++depth;
        if (c == ']' || c == ')') --depth;
        if (c != '=' || depth != 0) continue;
        if (i + 1 < text.size() && text[i + 1] == '=') return false;  // "==": no assignment here
        *op = 0;
        size_t end = i;
        if (i > 0 && AssignOperatorCode(text[i - 1]) > 0) {
            *op = text[i - 1];
            end = i - 1;
        } else if (i > 0 && (text[i - 1] == '!' || text[i - 1] == '<' || text[i - 1] == '>')) {
            return false;
        }
        *target = Trim(text.substr(0, end));
        *value = Trim(text.substr(i + 1));
        return true;
    }
    return false;
}

// Holds the state of one compilation: the current file, the open blocks, the first error, and the
// names and types declared so far. Expressions are compiled in text order, so names_ holds only
// what earlier lines declared.
class TextCompiler {
public:
    TextCompiler(ScriptProject* project, std::string sourceName)
        : project_(project), sourceName_(std::move(sourceName)) {}
    // Whether file 0 took the source name (no `file` line came first).
    bool UsedSourceName() const { return usedSourceName_; }

    // Lines split at '\n' lose a trailing '\r', so both line endings compile alike. line_ counts
    // blank lines too, so messages give the text's own line numbers. The final ++line_ makes
    // end-of-text errors name the line after the last.
    bool Run(std::string_view text, std::string* error) {
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            std::string_view raw = text.substr(at, end - at);
            at = end + 1;
            ++line_;
            if (line_ == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);  // byte order mark
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            // The check runs on the raw line with its comment, so an overlong quoted text inside a
            // comment is refused as well.
            if (!QuotedTextsFit(raw, kMaxQuotedTextCharacters)) {
                Fail("a quoted text longer than " + std::to_string(kMaxQuotedTextCharacters) +
                     " characters: the engine's text literal holds at most " +
                     std::to_string(kMaxQuotedTextCharacters) + " bytes");
                return Report(error);
            }
            std::string statement = Trim(StripComment(raw));
            if (statement.empty()) continue;
            if (!Statement(statement)) return Report(error);
        }
        ++line_;
        if (!blocks_.empty()) {
            Fail("a block or loop opened at line " + std::to_string(blocks_.back().line) + " has no end");
            return Report(error);
        }
        if (!Finish()) return Report(error);
        return true;
    }

private:
    // One entry per if or loop still open, innermost last. lastBranch and lastBranchRecord name
    // the index record that the next elif or else fills with its test command.
    struct OpenBlock {
        bool loop;
        uint32_t line;
        uint32_t head;                // the open or loop-start command
        uint32_t lastBranch;          // the command whose "next branch" field is still open
        uint32_t lastBranchRecord;    // that field's record
        bool hasElse = false;
    };

    // Keeps only the first message, so a later, more generic failure does not replace it. It
    // always returns false so handlers can return it directly.
    bool Fail(const std::string& message) {
        if (message_.empty()) message_ = message;
        return false;
    }
    bool Report(std::string* error) {
        *error = "line " + std::to_string(line_) + ": " + message_;
        return false;
    }

    // Statements before any file line go to file 0, named with the source name. The first command,
    // label or local declaration opens it.
    std::vector<CommandEntry>& Script() {
        if (currentFile_ < 0) {
            project_->files.push_back({0, sourceName_, 0});
            usedSourceName_ = true;
            currentFile_ = 0;
        }
        return project_->scripts[currentFile_];
    }
    uint32_t NextIndex() { return static_cast<uint32_t>(Script().size()); }
    // Counts open ifs only. LoopDepth is the rest, so an if inside a loop has block depth 1 and
    // loop depth 1.
    uint8_t BlockDepth() const {
        uint8_t n = 0;
        for (const OpenBlock& block : blocks_) n += !block.loop;
        return n;
    }
    uint8_t LoopDepth() const { return static_cast<uint8_t>(blocks_.size() - BlockDepth()); }

    // The command keeps the current line and goes into the current file's script. The returned
    // index is what labels and patched records refer to.
    uint32_t Emit(uint8_t command, std::vector<ArgumentEntry> arguments = {}) {
        std::vector<CommandEntry>& script = Script();
        script.push_back({command, line_, std::move(arguments)});
        return static_cast<uint32_t>(script.size() - 1);
    }

    bool Expression(const std::string& text, CompiledExpression* out) {
        std::string error;
        if (!CompileExpression(text, names_, out, &error)) return Fail(error + " in '" + Excerpt(text) + "'");
        if (out->code.size() > 0xFFFFFFFFull) return Fail("expression too long");
        return true;
    }

    ArgumentEntry Record(uint8_t id, const CompiledExpression& expression, uint8_t op = 0) {
        ArgumentEntry record;
        record.argumentId = id;
        record.expressionType = expression.ExpressionType();
        record.assignOperator = op;
        record.code = expression.code;
        return record;
    }

    // A record of expression type 0 whose lengthOverride holds a command index instead of code.
    // Zero is a placeholder until PatchIndex sets it.
    static ArgumentEntry IndexRecord(uint8_t id, uint32_t commandIndex) {
        ArgumentEntry record;
        record.argumentId = id;
        record.expressionType = 0;
        record.lengthOverride = commandIndex;
        return record;
    }

    // A bare type word declares exactly as "global" does, since both pass local as false. An
    // "else" or "end" followed by more text falls through to Command as a command name.
    bool Statement(const std::string& statement) {
        if (statement[0] == ':') return Label(Trim(statement.substr(1)));
        if (statement[0] == '$') return Assignment(statement);
        std::string word = statement.substr(0, statement.find_first_of(" \t"));
        std::string rest = Trim(statement.substr(word.size()));
        if (word == "config") return Config(rest);
        if (word == "variables") return Variables(rest);
        if (word == "error") return ErrorText(rest);
        if (word == "keymap") return KeyMap(rest);
        if (word == "file") return File(rest);
        if (word == "global" || word == "local") return Declaration(word == "local", rest);
        if (word == "int" || word == "float" || word == "str") return Declaration(false, statement);
        if (word == "if") return If(rest);
        if (word == "elif") return Elif(rest);
        if (word == "else" && rest.empty()) return Else();
        if (word == "loop") return Loop(rest);
        if (word == "end" && rest.empty()) return End();
        return Command(word, rest);
    }

    // "key=value" settings of the config and variables lines.
    bool Settings(const std::string& text, std::vector<ArgumentText>* items) {
        std::string error;
        if (!SplitArguments(text, items, &error)) return Fail(error);
        return true;
    }

    // Reads comma-separated 0..255 values into exactly capacity bytes and zero-fills the rest. For
    // example, "1,2" with capacity 4 gives 1, 2, 0, 0. More items than capacity fails.
    static bool ParseByteList(const std::string& text, uint8_t* out, size_t capacity) {
        std::stringstream list(text);
        std::string item;
        size_t n = 0;
        while (std::getline(list, item, ',')) {
            int64_t value;
            if (n >= capacity || !ParseInteger(Trim(item), &value) || value < 0 || value > 255) return false;
            out[n++] = static_cast<uint8_t>(value);
        }
        for (; n < capacity; ++n) out[n] = 0;
        return true;
    }

    // Settings build on the project's config, so several config lines add up. The size and thread
    // checks run at the end of each line on all values set so far.
    bool Config(const std::string& text) {
        std::vector<ArgumentText> items;
        if (!Settings(text, &items)) return false;
        ConfigFileFields& config = project_->config;
        for (const ArgumentText& item : items) {
            int64_t value = 0;
            if (item.key == "title") {
                std::string title, rest;
                if (!ReadQuoted(item.expression, &title, &rest) || !rest.empty()) return Fail("title needs a quoted text");
                if (!ToSjis(title, &config.title)) return Fail("title cannot be written in Shift-JIS");
                continue;
            }
            if (item.key == "images") {
                if (!ParseByteList(item.expression, config.imageOrder, 8)) return Fail("bad image order");
                continue;
            }
            if (item.key == "sounds") {
                if (!ParseByteList(item.expression, config.soundOrder, 4)) return Fail("bad sound order");
                continue;
            }
            if (!ParseInteger(item.expression, &value)) return Fail("config " + item.key + " needs a number");
            if (item.key == "width") config.width = static_cast<uint32_t>(value);
            else if (item.key == "height") config.height = static_cast<uint32_t>(value);
            else if (item.key == "shown") config.shown = static_cast<uint8_t>(value);
            else if (item.key == "thread") config.gameThread = static_cast<int32_t>(value);
            else if (item.key == "debug") config.debug = static_cast<uint8_t>(value);
            else if (item.key == "sound") config.sound = static_cast<uint8_t>(value);
            else if (item.key == "frame") config.sizingFrame = static_cast<uint8_t>(value);
            else if (item.key == "kind") config.windowKind = static_cast<uint8_t>(value);
            else return Fail("unknown config setting '" + item.key + "'");
        }
        // The engine stops at start-up on these with only a generic "value out
        // of range" error; the author learns the line and the range here.
        if (!IsConfiguredGameSize(config.width, config.height))
            return Fail("the game size " + std::to_string(config.width) + " x " + std::to_string(config.height) +
                        " is outside 128 to 8192 wide and 16 to 8192 high (0 x 0: the desktop's size)");
        if (config.gameThread != 0 && config.gameThread != 1) return Fail("config thread must be 0 or 1");
        return true;
    }

    // highest overrides the number Finish would derive from declarations. value and version go
    // straight to the project, each 0..UINT32_MAX.
    bool Variables(const std::string& text) {
        std::vector<ArgumentText> items;
        if (!Settings(text, &items)) return false;
        for (const ArgumentText& item : items) {
            int64_t value;
            if (!ParseInteger(item.expression, &value) || value < 0 || value > UINT32_MAX)
                return Fail("variables " + item.key + " needs a number");
            if (item.key == "highest") highestGiven_ = static_cast<uint32_t>(value);
            else if (item.key == "value") project_->variableValue = static_cast<uint32_t>(value);
            else if (item.key == "version") project_->version = static_cast<uint32_t>(value);
            else return Fail("unknown variables setting '" + item.key + "'");
        }
        return true;
    }

    // "keymap SLOT=KEY ...": entries of the ScriptKeyMap (identity otherwise).
    bool KeyMap(const std::string& text) {
        std::vector<ArgumentText> items;
        if (!Settings(text, &items)) return false;
        for (const ArgumentText& item : items) {
            int64_t slot, key;
            // "keymap 65=66" maps slot 65 to key 66. Slots never named keep the identity map set
            // up in CompileScriptText.
            if (!ParseInteger(item.key, &slot) || !ParseInteger(item.expression, &key) || slot < 0 || slot > 255 ||
                key < 0 || key > 255)
                return Fail("keymap takes SLOT=KEY pairs of 0..255");
            project_->keyMap[slot] = static_cast<uint8_t>(key);
        }
        return true;
    }

    // A code already present, including a default one, has its text replaced; a new code is
    // appended. So the last line for a code wins.
    bool ErrorText(const std::string& text) {
        std::string code = text.substr(0, text.find_first_of(" \t"));
        int64_t value;
        std::string message, rest, sjis;
        if (!ParseInteger(code, &value) || value < 0 || value > UINT32_MAX) return Fail("error needs a code");
        if (!ReadQuoted(text.substr(code.size()), &message, &rest) || !rest.empty())
            return Fail("error needs a quoted text");
        if (!ToSjis(message, &sjis)) return Fail("error text cannot be written in Shift-JIS");
        for (ErrorTextEntry& entry : project_->errorTexts)
            if (entry.code == value) {
                entry.text = sjis;
                return true;
            }
        project_->errorTexts.push_back({static_cast<uint32_t>(value), sjis});
        return true;
    }

    // Numbers may come in any order but only once; Finish later requires exactly 0..F-1. Each file
    // line makes its number current for the commands, labels and local declarations that follow.
    // Once statements have gone to the implicit file 0, a later file 0 line fails as given twice.
    bool File(const std::string& text) {
        if (!blocks_.empty()) return Fail("a file cannot start inside a block");
        std::string number = text.substr(0, text.find_first_of(" \t"));
        int64_t value;
        std::string name, rest, sjis;
        if (!ParseInteger(number, &value) || value < 0 || value > 0xFFFF) return Fail("file needs a number 0..65535");
        if (!ReadQuoted(text.substr(number.size()), &name, &rest)) return Fail("file needs a quoted source name");
        if (!ToSjis(name, &sjis)) return Fail("file name cannot be written in Shift-JIS");
        uint32_t perFile = 0;
        if (!rest.empty()) {
            std::vector<ArgumentText> items;
            int64_t v;
            if (!Settings(rest, &items)) return false;
            for (const ArgumentText& item : items) {
                if (item.key != "value" || !ParseInteger(item.expression, &v)) return Fail("file takes value=N");
                perFile = static_cast<uint32_t>(v);
            }
        }
        for (const ScriptListEntry& entry : project_->files)
            if (entry.fileNumber == value) return Fail("file " + number + " is given twice");
        project_->files.push_back({static_cast<int32_t>(value), sjis, perFile});
        currentFile_ = static_cast<int32_t>(value);
        // Creates the file's script entry, possibly empty, so the file exists even with no
        // command.
        project_->scripts[currentFile_];
        return true;
    }

    // "[global|local] int|float|str $N[sizes] [name] [= value]"
    bool Declaration(bool local, const std::string& text) {
        std::string rest = Trim(text);
        std::string typeWord = rest.substr(0, rest.find_first_of(" \t"));
        rest = Trim(rest.substr(typeWord.size()));
        DeclarationEntry declaration;
        if (typeWord == "int") declaration.type = 1;
        else if (typeWord == "float") declaration.type = 2;
        else if (typeWord == "str") declaration.type = 3;
        else return Fail("a declaration needs int, float or str");
        // Opens file 0 if no file line came yet, so the declaration records a real file number.
        if (local) {
            Script();
            declaration.scope = 2;
            declaration.fileNumber = static_cast<uint16_t>(currentFile_);
        }
        std::string target, value;
        char op = 0;
        // No '=' means no initial value, and a compound operator such as += is refused.
        if (!SplitAssignment(rest, &target, &op, &value)) {
            target = rest;
            value.clear();
        } else if (op) {
            return Fail("a declaration takes '=' only");
        }
        // The variable, its sizes and an optional name.
        size_t nameStart = target.find_first_of(" \t[");
        if (nameStart != std::string::npos && target[nameStart] == '[') {
            size_t close = target.find(']', nameStart);
            nameStart = close == std::string::npos ? std::string::npos : target.find_first_of(" \t", close);
        }
        std::string alias = nameStart == std::string::npos ? "" : Trim(target.substr(nameStart));
        std::string variable = target.substr(0, nameStart);
        size_t bracket = variable.find('[');
        int64_t number;
        // "str = $r" leaves no variable at all: checked before its number is cut out.
        if (variable.empty() || variable[0] != '$' ||
            !ParseInteger(variable.substr(1, bracket == std::string::npos ? std::string::npos : bracket - 1), &number) ||
            number < 0 || number > 0xFFFF)
            return Fail("a declaration needs a variable number such as $1000");
        declaration.variableNumber = static_cast<uint16_t>(number);
        // The sizes are the comma-separated numbers between the brackets: "[3, 4]" gives 3 and 4.
        // More than 8 fails.
        if (bracket != std::string::npos) {
            if (variable.back() != ']') return Fail("missing ']' in the declaration");
            std::stringstream sizes(variable.substr(bracket + 1, variable.size() - bracket - 2));
            std::string item;
            while (std::getline(sizes, item, ',')) {
                int64_t size;
                if (!ParseInteger(Trim(item), &size) || size < 0 || size > UINT32_MAX) return Fail("bad dimension size");
                declaration.sizes.push_back(static_cast<uint32_t>(size));
            }
            if (declaration.sizes.size() > 8) return Fail("at most 8 dimensions");
        }
        if (!alias.empty()) {
            for (char c : alias)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return Fail("bad variable name '" + alias + "'");
            if (std::isdigit(static_cast<unsigned char>(alias[0]))) return Fail("a variable name starts with a letter");
            // Takes effect for later lines. A name used again points to the newer variable.
            names_.aliases[alias] = declaration.variableNumber;
        }
        names_.types[declaration.variableNumber] = declaration.type;
        if (declaration.type == 1 && !value.empty() && !ParseInteger(value, &declaration.intValue))
            return Fail("an int declaration takes an integer");
        if (declaration.type == 2 && !value.empty() && !ParseDouble(value, &declaration.floatValue))
            return Fail("a float declaration takes a number");
        // A text's initial value is compiled as an expression, so it may use other variables; with
        // no value, the empty text literal is compiled. It must yield a text and fit 0xFFFF bytes
        // of code.
        if (declaration.type == 3) {
            CompiledExpression initial;
            if (!Expression(value.empty() ? "\"\"" : value, &initial)) return false;
            if (initial.kind != ValueKind::kText) return Fail("a str declaration takes a text");
            if (initial.code.size() > 0xFFFF) return Fail("initial text too long");
            declaration.textCode = initial.code;
        }
        // Finish uses this as the highest variable when no variables line gives one.
        highestDeclared_ = std::max<uint32_t>(highestDeclared_, declaration.variableNumber);
        project_->declarations.push_back(declaration);
        return true;
    }

    // Names are compared in Shift-JIS across all files, so a label name is unique in the whole
    // project. The label records the index of the next command and the block and loop depths open
    // there.
    bool Label(const std::string& name) {
        if (name.empty()) return Fail("a label needs a name");
        std::string sjis;
        if (!ToSjis(name, &sjis) || sjis.size() > 255) return Fail("bad label name");
        if (!labelNames_.insert(sjis).second) return Fail("label " + name + " is defined twice");
        LabelEntry label;
        label.name = sjis;
        // NextIndex runs before fileNumber is read and may open file 0 through Script(), so a
        // label before any file line records file 0 rather than -1.
        label.commandIndex = NextIndex();
        label.fileNumber = static_cast<uint16_t>(currentFile_);
        label.blockDepth = BlockDepth();
        label.loopDepth = LoopDepth();
        project_->labels.push_back(label);
        return true;
    }

    // Both sides are compiled as expressions, and the operator code goes on the target record. So
    // "$1000 += 2" emits record 0 for $1000 with code 1 and record 1 for 2.
    bool Assignment(const std::string& statement) {
        std::string target, value;
        char op = 0;
        if (!SplitAssignment(statement, &target, &op, &value)) return Fail("expected an assignment");
        CompiledExpression targetCode, valueCode;
        if (!Expression(target, &targetCode) || !Expression(value, &valueCode)) return false;
        if (!targetCode.namesElement) return Fail("the left side must be a variable or an element");
        Emit(kSlotAssign, {Record(0, targetCode, static_cast<uint8_t>(AssignOperatorCode(op))), Record(1, valueCode)});
        return true;
    }

    // Emits the open command with its condition and two zero index records. Record 1 gets the
    // first elif or else test, and record 2 gets the close command from End. At most 63 ifs may be
    // open at once.
    bool If(const std::string& condition) {
        CompiledExpression code;
        if (condition.empty()) return Fail("if needs a condition");
        if (!Expression(condition, &code)) return false;
        if (BlockDepth() >= 63) return Fail("blocks nested too deeply");
        uint32_t head = Emit(kSlotOpenBlock, {Record(0, code), IndexRecord(1, 0), IndexRecord(2, 0)});
        blocks_.push_back({false, line_, head, head, 1});
        return true;
    }

    // elif and else apply only to the innermost open block, which must be an if without an else. A
    // loop in between makes them fail even when an if is open outside it.
    OpenBlock* InnermostBranchBlock(const char* word) {
        if (blocks_.empty() || blocks_.back().loop) {
            Fail(std::string(word) + " outside an if block");
            return nullptr;
        }
        if (blocks_.back().hasElse) {
            Fail(std::string(word) + " after else");
            return nullptr;
        }
        return &blocks_.back();
    }

    void PatchIndex(uint32_t command, uint32_t record, uint32_t target) {
        Script()[command].arguments[record].lengthOverride = target;
    }

    // Emits a jump to the block end, closing the previous branch, then a test command whose record
    // 1 waits for the next elif or else. For if A / elif B, the open command's record 1 names the
    // test for B.
    bool Elif(const std::string& condition) {
        OpenBlock* block = InnermostBranchBlock("elif");
        if (!block) return false;
        CompiledExpression code;
        if (condition.empty()) return Fail("elif needs a condition");
        if (!Expression(condition, &code)) return false;
        Emit(kSlotJumpToBlockEnd);
        uint32_t branch = Emit(kSlotTestBranch, {Record(0, code), IndexRecord(1, 0)});
        PatchIndex(block->lastBranch, block->lastBranchRecord, branch);
        block->lastBranch = branch;
        block->lastBranchRecord = 1;
        return true;
    }

    // Like elif, but the test command has no arguments and leaves no open record. hasElse then
    // refuses any later elif or else.
    bool Else() {
        OpenBlock* block = InnermostBranchBlock("else");
        if (!block) return false;
        Emit(kSlotJumpToBlockEnd);
        uint32_t branch = Emit(kSlotTestBranch);
        PatchIndex(block->lastBranch, block->lastBranchRecord, branch);
        block->hasElse = true;
        return true;
    }

    // The count is an expression; End fills the start command's record 1 with the iterate command.
    // At most 63 loops may be open at once, counted apart from ifs.
    bool Loop(const std::string& count) {
        CompiledExpression code;
        if (count.empty()) return Fail("loop needs a count (-1 runs forever)");
        if (!Expression(count, &code)) return false;
        if (LoopDepth() >= 63) return Fail("loops nested too deeply");
        uint32_t head = Emit(kSlotStartLoop, {Record(0, code), IndexRecord(1, 0)});
        blocks_.push_back({true, line_, head, head, 0});
        return true;
    }

    // Closes the innermost block. A loop gets an iterate command named by its start's record 1,
    // and an if gets a close command named by its open's record 2.
    bool End() {
        if (blocks_.empty()) return Fail("end without if or loop");
        OpenBlock block = blocks_.back();
        blocks_.pop_back();
        if (block.loop) {
            uint32_t end = Emit(kSlotIterateLoop);
            PatchIndex(block.head, 1, end);
        } else {
            uint32_t close = Emit(kSlotCloseBlock);
            PatchIndex(block.head, 2, close);
        }
        return true;
    }

    // The command is a number 0..103 or a name, and each key is an id 0..99 or a name looked up
    // for that command. An @"..." value is stored as Shift-JIS bytes plus a NUL with type 3
    // instead of code. A :type suffix overrides either form's type; for example, x:sf=... gives
    // type 4.
    bool Command(const std::string& word, const std::string& rest) {
        int64_t number;
        // An out-of-range number yields -2, kept apart from a failed name lookup so each gets its
        // own message.
        int command = ParseInteger(word, &number) ? (number >= 0 && number < 104 ? static_cast<int>(number) : -2)
                                                  : FindCommandByName(word);
        if (command == -2) return Fail("command number " + word + " is not 0..103");
        if (command < 0) return Fail("unknown command or statement '" + word + "'");
        std::vector<ArgumentText> items;
        std::string error;
        if (!SplitArguments(rest, &items, &error)) return Fail(error);
        if (items.size() > 103) return Fail("too many arguments");
        std::vector<ArgumentEntry> records;
        for (const ArgumentText& item : items) {
            int64_t id;
            int found = ParseInteger(item.key, &id) ? (id >= 0 && id < 100 ? static_cast<int>(id) : -2)
                                                    : FindArgumentByName(command, item.key);
            if (found == -2) return Fail("argument id " + item.key + " is not 0..99");
            if (found < 0) return Fail("command " + word + " has no argument '" + item.key + "'");
            ArgumentEntry record;
            if (!item.expression.empty() && item.expression[0] == '@') {
                // Raw text: its Shift-JIS bytes and a NUL go into the pool as they stand.
                std::string text, after, sjis;
                if (!ReadQuoted(item.expression.substr(1), &text, &after) || !after.empty())
                    return Fail("@ needs a quoted text");
                if (!ToSjis(text, &sjis)) return Fail("text cannot be written in Shift-JIS");
                record.argumentId = static_cast<uint8_t>(found);
                record.expressionType = 3;
                record.code.assign(sjis.begin(), sjis.end());
                record.code.push_back(0);
            } else {
                CompiledExpression code;
                if (!Expression(item.expression, &code)) return false;
                record = Record(static_cast<uint8_t>(found), code, static_cast<uint8_t>(AssignOperatorCode(item.op)));
            }
            if (!item.type.empty()) {
                static const std::map<std::string, uint8_t> kTypes = {{"i", 1}, {"f", 2}, {"s", 3}, {"sf", 4}};
                auto type = kTypes.find(item.type);
                if (type == kTypes.end()) return Fail("unknown expression type :" + item.type);
                record.expressionType = type->second;
            }
            records.push_back(std::move(record));
        }
        // The end of a message copies its first record: it always has one.
        if (command == kSlotEndMessage && records.empty()) records.push_back(ArgumentEntry{0, 0, 0, {}, 0});
        Emit(static_cast<uint8_t>(command), std::move(records));
        return true;
    }

    // Script() makes sure file 0 exists even for an empty text. File numbers must run 0..F-1
    // without gaps, so 0, 1, 3 fails at 3. Each label needs a command at or after it in its file.
    // The highest variable is the variables line's value, or else the highest declared number but
    // at least 999.
    bool Finish() {
        Script();
        // The script list must name files 0 to F-1.
        std::set<int32_t> numbers;
        for (const ScriptListEntry& entry : project_->files) numbers.insert(entry.fileNumber);
        int32_t expected = 0;
        for (int32_t number : numbers)
            if (number != expected++) return Fail("script files must be numbered 0 to " + std::to_string(numbers.size() - 1));
        for (const LabelEntry& label : project_->labels)
            if (label.commandIndex >= project_->scripts[label.fileNumber].size())
                return Fail("label " + label.name + " stands after the last command of its file");
        for (const DeclarationEntry& declaration : project_->declarations)
            if (declaration.scope == 2 && !numbers.count(declaration.fileNumber))
                return Fail("a local declaration names a file that does not exist");
        project_->highestVariable = highestGiven_ ? highestGiven_ : std::max<uint32_t>(999, highestDeclared_);
        return true;
    }

    ScriptProject* project_;
    std::string sourceName_;  // Shift-JIS: file 0's name unless a `file` line names one
    bool usedSourceName_ = false;
    // Names and types from earlier declarations, given to every expression compile.
    VariableNames names_;
    std::vector<OpenBlock> blocks_;
    std::set<std::string> labelNames_;
    // -1 until a file line or the first statement needing a script opens one.
    int32_t currentFile_ = -1;
    uint32_t line_ = 0;
    // 0 means no variables line gave highest.
    uint32_t highestGiven_ = 0;
    uint32_t highestDeclared_ = 0;
    std::string message_;
};

// Truncates an existing file. The stream is checked after close, so a failure while flushing is
// reported as well.
bool WriteFile(const std::filesystem::path& path, const ByteBuffer& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

// The project is reset, then given the default error texts and an identity key map, so later lines
// only override them. A source name Shift-JIS cannot hold is replaced by kDefaultSourceName, which
// is an error only when file 0 actually took the source name.
bool CompileScriptText(std::string_view text, ScriptProject* project, std::string* error,
                       std::string_view sourceName) {
    *project = ScriptProject{};
    project->errorTexts = DefaultErrorTexts();
    for (int i = 0; i < 256; ++i) project->keyMap[i] = static_cast<uint8_t>(i);
    std::string sjisName;
    const bool nameFits = ToSjis(std::string(sourceName), &sjisName);
    TextCompiler compiler(project, nameFits ? sjisName : std::string(kDefaultSourceName));
    if (!compiler.Run(text, error)) return false;
    if (!nameFits && compiler.UsedSourceName()) {
        *error = "the name " + std::string(sourceName) +
                 " cannot be written in Shift-JIS: name the script with a line such as file 0 \"main.txt\"";
        return false;
    }
    return true;
}

// Writes the seven fixed files, then one qvtNNNNN.qbn per script, and stops at the first failure,
// so a failed call may leave a partly written folder.
bool WriteScriptProject(const ScriptProject& project, const std::filesystem::path& folder, std::string* error) {
    BuildPackNameLengthTable();  // also builds the script key
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        *error = "cannot create " + folder.string() + ": " + code.message();
        return false;
    }
    // The script list is written in file-number order, whatever order the file lines came in.
    std::vector<ScriptListEntry> files = project.files;
    std::sort(files.begin(), files.end(),
              [](const ScriptListEntry& a, const ScriptListEntry& b) { return a.fileNumber < b.fileNumber; });
    if (!WriteFile(folder / "qvcfg.qbn", BuildConfigFile(project.config), error) ||
        !WriteFile(folder / "qve.qbn", BuildErrorTextFile(project.errorTexts), error) ||
        !WriteFile(folder / "qvc.qbn",
                   BuildCommandListFile(BuiltInCommandDefinitions(), DefaultErrnoTexts(), project.keyMap), error) ||
        !WriteFile(folder / "qvt.qbn",
                   BuildVariableCountFile(project.version, project.highestVariable, project.variableValue), error) ||
        !WriteFile(folder / "qvt_list.qbn", BuildScriptListFile(files), error) ||
        !WriteFile(folder / "qvv.qbn", BuildDeclarationFile(project.declarations), error) ||
        !WriteFile(folder / "qvl.qbn", BuildLabelFile(project.labels), error))
        return false;
    for (const auto& [number, commands] : project.scripts) {
        char name[32];
        // File number 3 gives qvt00003.qbn.
        std::snprintf(name, sizeof name, "qvt%05d.qbn", number);
        if (!WriteFile(folder / name, BuildCompiledScriptFile(commands), error)) return false;
    }
    return true;
}

// Writes only if compilation succeeded; error holds the message of whichever step failed.
bool CompileScriptTextToFolder(std::string_view text, const std::filesystem::path& folder, std::string* error,
                               std::string_view sourceName) {
    ScriptProject project;
    return CompileScriptText(text, &project, error, sourceName) && WriteScriptProject(project, folder, error);
}
