// Shared helpers of the script data tests: a temporary data root with a "qvbin"
// folder written by the script text writer, and a reader of expression byte code.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/script_text_compiler.h"

// Runs a test inside a fresh data root (the current folder) and forgets every
// loaded table before and after.
class ScriptDataRoot {
public:
    explicit ScriptDataRoot(const std::string& hint);
    ~ScriptDataRoot();
    std::filesystem::path qvbin() const { return root_ / "qvbin"; }
    // Compiles `text` into ./qvbin; fails the test on a compile error.
    void Write(const std::string& text, ScriptProject* project = nullptr);
    // Writes `project` into ./qvbin.
    void Write(const ScriptProject& project);
    std::vector<uint8_t> ReadFile(const std::string& name) const;
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

// "B5 H1000 +" style listing of byte code.
std::string DescribeByteCode(const std::vector<uint8_t>& code);
std::string DescribeByteCode(const uint8_t* code, size_t length);

// `levels` copies of `open`, then `inner`, then `levels` copies of `close`.
std::string NestText(int levels, const std::string& open, const std::string& inner, const std::string& close);
// An integer expression of value 1 whose evaluation holds `values` (at least 1)
// values on the engine's stack at its peak: nine pending operands per bracket
// (one per binary precedence level), then single ones.
std::string ExpressionHoldingValues(int values);
