// Numbered error reports and the engine's message box.
//
// Every reporter takes the six-digit error code, the fatal byte (kFatal or
// kNonFatal) and the arguments that the code's text expects. The arguments are
// typed (integers, doubles, texts), so a text from the error-text file whose
// placeholders do not match them is caught instead of reading garbage.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

inline constexpr uint8_t kNonFatal = 0;
inline constexpr uint8_t kFatal = 1;

// One printf argument of a report.
struct ReportArg {
    enum Kind : uint8_t { kInt, kDouble, kText } kind;
    int64_t i = 0;
    double d = 0;
    const char* s = nullptr;

    template <class T>
        requires std::is_integral_v<T>
    ReportArg(T v) : kind(kInt), i(static_cast<int64_t>(v)) {}
    ReportArg(double v) : kind(kDouble), d(v) {}
    ReportArg(const char* v) : kind(kText), s(v ? v : "") {}
    ReportArg(char* v) : kind(kText), s(v ? v : "") {}
    ReportArg(const std::string& v) : kind(kText), s(v.c_str()) {}
};

// Formats a printf-style Shift-JIS format with typed arguments into at most
// `capacity` - 1 bytes (cut at a character boundary). Returns false, leaving the
// output empty, when the placeholders do not match the arguments.
bool FormatReportText(char* out, size_t capacity, const char* format,
                      std::initializer_list<ReportArg> args);

void ReportScriptErrorArgs(int code, uint8_t fatal, std::initializer_list<ReportArg> args);
void ReportErrorArgs(int code, uint8_t fatal, std::initializer_list<ReportArg> args);
void ShowMessageBoxArgs(const char* caption, const char* format,
                        std::initializer_list<ReportArg> args);

// Report with the failing script's file and line.
template <class... A>
void ReportScriptError(int code, uint8_t fatal, const A&... args) {
    ReportScriptErrorArgs(code, fatal, {ReportArg(args)...});
}
// Report without a location.
template <class... A>
void ReportError(int code, uint8_t fatal, const A&... args) {
    ReportErrorArgs(code, fatal, {ReportArg(args)...});
}
inline void ReportScriptErrorNoArgs(int code, uint8_t fatal) { ReportScriptErrorArgs(code, fatal, {}); }
inline void ReportErrorNoArgs(int code, uint8_t fatal) { ReportErrorArgs(code, fatal, {}); }

// System-modal message box with a printf text of at most 1024 bytes.
template <class... A>
void ShowMessageBox(const char* caption, const char* format, const A&... args) {
    ShowMessageBoxArgs(caption, format, {ReportArg(args)...});
}
