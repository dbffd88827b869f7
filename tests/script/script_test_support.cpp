/*
 * Gives each script test a fresh temporary folder as its current directory and an engine with
 * nothing loaded. The ScriptDataRoot constructor and destructor both reset the loaded script data,
 * reinstall the command handlers and clear the quit flag, and the destructor returns to the
 * previous folder. Write compiles script text into a ScriptProject and then writes the compiled
 * files into the qvbin subfolder. DescribeByteCode turns expression byte code into the short
 * listings the tests compare against; each record is one opcode byte, a 16-bit little-endian size
 * and a payload.
 */
#include "script_test_support.h"

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/command_handlers.h"
#include "core/engine_state.h"
#include "core/scramble_keys.h"
#include "script/script_loader.h"
#include "tests/support/test_paths.h"

ScriptDataRoot::ScriptDataRoot(const std::string& hint) : root_(MakeTempDir(hint)) {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    BuildPackNameLengthTable();
    ResetScriptData();
    InstallCommandHandlers();
    gQuitRequested = 0;
}

ScriptDataRoot::~ScriptDataRoot() {
    ResetScriptData();
    InstallCommandHandlers();
    gQuitRequested = 0;
    std::filesystem::current_path(previous_);
}

void ScriptDataRoot::Write(const std::string& text, ScriptProject* project) {
    ScriptProject local;
    // A project given by the caller receives the compiled form, so it can be edited and written
    // again through the other overload.
    ScriptProject* target = project ? project : &local;
    std::string error;
    // ASSERT_TRUE returns from this function only, so a compile error skips the write and fails
    // the test.
    ASSERT_TRUE(CompileScriptText(text, target, &error)) << error;
    Write(*target);
}

void ScriptDataRoot::Write(const ScriptProject& project) {
    std::string error;
    ASSERT_TRUE(WriteScriptProject(project, qvbin(), &error)) << error;
}

std::vector<uint8_t> ScriptDataRoot::ReadFile(const std::string& name) const {
    std::ifstream in(qvbin() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ScriptDataRoot::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(qvbin() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string DescribeByteCode(const std::vector<uint8_t>& code) { return DescribeByteCode(code.data(), code.size()); }

std::string DescribeByteCode(const uint8_t* code, size_t length) {
    std::string out;
    size_t position = 0;
    // Each record needs its three-byte header; for example, "B5" is the bytes B, 1, 0, 5. If fewer
    // than three bytes remain, the listing ends without a marker.
    while (position + 3 <= length) {
        char opcode = static_cast<char>(code[position]);
        size_t size = code[position + 1] | code[position + 2] << 8;
        const uint8_t* payload = code + position + 3;
        if (position + 3 + size > length) return out + " <truncated>";
        if (!out.empty()) out += ' ';
        auto integer = [&](size_t bytes) {
            int64_t value = 0;
            std::memcpy(&value, payload, bytes);
            int shift = static_cast<int>(64 - 8 * bytes);
            // Sign extension: shifting left puts the value's top byte at bit 63, and the
            // arithmetic shift back copies its sign, so a one-byte 0xFB prints as -5.
            value = static_cast<int64_t>(static_cast<uint64_t>(value) << shift) >> shift;
            return std::to_string(value);
        };
        switch (opcode) {
            case 'B': out += "B" + integer(1); break;
            case 'W': out += "W" + integer(2); break;
            case 'I': out += "I" + integer(4); break;
            case 'L': out += "L" + integer(8); break;
            case 'F': {
                double value;
                std::memcpy(&value, payload, 8);
                char text[64];
                std::snprintf(text, sizeof text, "F%g", value);
                out += text;
                break;
            }
            // The payload includes both delimiters, so the text bg is listed as M"bg".
            case 'M': out += "M" + std::string(reinterpret_cast<const char*>(payload), size); break;
            case 'H': case 'V': case 'v':
                // Variable opcodes print the 16-bit number held in payload bytes 1 and 2; byte 0
                // is not shown.
                out += opcode + std::to_string(payload[1] | payload[2] << 8);
                break;
            default:
                out += opcode;
                if (size) out += "<" + std::to_string(size) + ">";
        }
        position += 3 + size;
    }
    return out;
}

std::string NestText(int levels, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += inner;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

std::string ExpressionHoldingValues(int values) {
    // For 1024 values, 1023 / 9 gives 113 brackets of the nine-operator chain and 1023 % 9 leaves
    // 6 single nestings. For 1 value the result is the bare "1".
    const int full = (values - 1) / 9, single = (values - 1) % 9;
    return NestText(full, "1||1&&1|1^1&1==1<1+1*(", NestText(single, "1+(", "1", ")"), ")");
}
