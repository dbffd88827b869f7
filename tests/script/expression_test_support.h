// Test helpers of the evaluator, variable and argument tests: a small assembler
// for expression byte code and a watcher for the numbered error reports.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "tests/support/game_folder.h"

// Builds byte code token by token: [opcode][u16 payload length][payload].
class Code {
public:
    Code& Token(char op, const std::vector<uint8_t>& payload = {}) {
        bytes.push_back(static_cast<uint8_t>(op));
        bytes.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
        bytes.push_back(static_cast<uint8_t>(payload.size() >> 8));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    Code& Int(int64_t v) {  // the shortest literal that holds v
        if (v >= INT8_MIN && v <= INT8_MAX) return Literal('B', v, 1);
        if (v >= INT16_MIN && v <= INT16_MAX) return Literal('W', v, 2);
        if (v >= INT32_MIN && v <= INT32_MAX) return Literal('I', v, 4);
        return Literal('L', v, 8);
    }
    Code& Literal(char op, int64_t v, int bytes) {
        std::vector<uint8_t> p;
        for (int k = 0; k < bytes; ++k) p.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * k)));
        return Token(op, p);
    }
    Code& Float(double v) {
        uint64_t raw;
        std::memcpy(&raw, &v, 8);
        return Literal('F', static_cast<int64_t>(raw), 8);
    }
    // A text literal with its delimiter around the raw bytes (escapes are not added).
    Code& Text(const std::string& raw, char delimiter = '"') {
        std::vector<uint8_t> p{static_cast<uint8_t>(delimiter)};
        p.insert(p.end(), raw.begin(), raw.end());
        p.push_back(static_cast<uint8_t>(delimiter));
        return Token('M', p);
    }
    Code& Var(char op, uint16_t number) {
        return Token(op, {0, static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8)});
    }
    Code& Load(uint16_t number) { return Var('H', number); }
    Code& Open(uint16_t number) { return Var('V', number); }
    Code& Close() { return Token(')'); }
    Code& Whole(uint16_t number) { return Var('v', number); }
    Code& Op(char op) { return Token(op); }
    // An element reference with literal indexes.
    Code& Element(uint16_t number, std::initializer_list<int64_t> indexes) {
        Open(number);
        for (int64_t i : indexes) Int(i);
        return Close();
    }

    const uint8_t* data() const { return bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
    std::vector<uint8_t> bytes;
};

// The numbered reports made while it lives, as codes (on top of the shared
// report capture); clears the quit request that a fatal report leaves behind.
class ReportWatch {
public:
    ReportWatch() { gQuitRequested = 0; }
    ~ReportWatch() { gQuitRequested = 0; }
    // The codes reported so far; ends the capture.
    std::vector<int> Codes() {
        const std::string& text = capture_.Text();
        std::vector<int> codes;
        static const std::regex pattern("error ([0-9]{6})");
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
            codes.push_back(std::stoi((*it)[1].str()));
        return codes;
    }
    // The single code reported, 0 for none, -1 for several.
    int Code() {
        std::vector<int> c = Codes();
        return c.empty() ? 0 : c.size() == 1 ? c[0] : -1;
    }

private:
    ReportCapture capture_;
};

#include "script/command_arguments.h"
#include "script/script_data.h"

// Runs one command handler on a one-command script: its argument records, the
// data pool and, for the arguments it evaluates, its command list definition.
class CommandRunner {
public:
    // Defines `command` with argument ids 0..modes.size()-1.
    CommandRunner(uint32_t command, std::vector<uint8_t> modes = {}, std::vector<uint8_t> rangeTypes = {}) {
        if (gCommandListTables.commands.size() < 256) gCommandListTables.commands.resize(256);
        CommandDefinition& d = gCommandListTables.commands[command];
        d = CommandDefinition{};
        d.name = "command";
        rangeTypes.resize(modes.size(), 0);
        for (size_t k = 0; k < modes.size(); ++k) d.argumentNames.push_back("argument");
        d.argumentModes = std::move(modes);
        d.argumentRangeTypes = std::move(rangeTypes);
    }
    CommandRunner& Arg(uint8_t id, uint8_t type, const Code& code, uint8_t assignOperator = 0) {
        const uint32_t offset = static_cast<uint32_t>(pool_.size());
        pool_.insert(pool_.end(), code.bytes.begin(), code.bytes.end());
        records_.push_back(ArgumentRecord{id, 0, type, assignOperator, code.size(), offset});
        return *this;
    }
    int8_t Run(int8_t (*handler)()) {
        first_ = records_.data();
        count_ = static_cast<uint8_t>(records_.size());
        file_.commandCount = 1;
        file_.firstRecords = &first_;
        file_.argumentCounts = &count_;
        file_.dataPool = pool_.data();
        file_.dataPoolSize = static_cast<uint32_t>(pool_.size());
        Current() = this;
        gCurrentCommand = [](const ScriptFile** file, uint32_t* index) {
            *file = &Current()->file_;
            *index = 0;
            return true;
        };
        int8_t result = handler();
        gCurrentCommand = nullptr;
        Current() = nullptr;
        return result;
    }

private:
    static CommandRunner*& Current() {
        static CommandRunner* current = nullptr;
        return current;
    }
    std::vector<ArgumentRecord> records_;
    std::vector<uint8_t> pool_;
    ScriptFile file_;
    ArgumentRecord* first_ = nullptr;
    uint8_t count_ = 0;
};
