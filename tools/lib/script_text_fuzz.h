// The text form of qv-qbc driven by arbitrary bytes: used by the libFuzzer
// target and by the test driver that runs the demo's and the tests' sources
// and damaged variants of them in every test run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ScriptTextFuzzOutcome {
    bool compiled = false;
    std::string error;     // "line N: message" when the text is refused
    size_t fileBytes = 0;  // the bytes of every compiled file built from it
};

// Compiles the bytes as the text form and, when they compile, builds every
// compiled file of the folder in memory. Never throws: a text is compiled or
// refused with its line.
ScriptTextFuzzOutcome RunScriptTextOnBytes(const uint8_t* data, size_t size);
