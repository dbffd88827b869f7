// A fresh program folder made the current folder for one test, with the
// engine-wide state of the loaders reset before and after.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"

struct GameFolder {
    std::filesystem::path dir;
    std::filesystem::path previous;

    explicit GameFolder(const std::string& hint);
    ~GameFolder();

    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    void Write(const std::string& relative, const std::string& text) const;
    // The engine form of a path below the folder.
    std::string EnginePath(const std::string& relative = "") const;
};

// Records what the error reporters print while it lives.
class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    // Everything reported so far (ends the capture).
    const std::string& Text();
    bool Has(int code) { return Text().find(std::to_string(code)) != std::string::npos; }
    // True when no numbered error was reported.
    bool None() { return Text().find("error") == std::string::npos; }

private:
    bool capturing_ = true;
    std::string text_;
};

void ResetLoaderState();
