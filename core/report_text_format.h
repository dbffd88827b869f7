// Typed arguments of a numbered report and the printf-style formatting of a
// report's text with them. The arguments are typed (integers, doubles, texts),
// so a text from the error-text file whose placeholders do not match them is
// caught instead of reading garbage.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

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
