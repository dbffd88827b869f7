// Minimal reporters that print to standard error; replaced by the full error
// reporting (texts, dialog, locations).
#include <cstdio>

#include "core/engine_state.h"
#include "core/error_report.h"

void ReportScriptErrorArgs(int code, uint8_t fatal, std::initializer_list<ReportArg> args) {
    ReportErrorArgs(code, fatal, args);
}

void ReportErrorArgs(int code, uint8_t fatal, std::initializer_list<ReportArg>) {
    std::fprintf(stderr, "qorvel: error %06d%s\n", code, fatal ? " (fatal)" : "");
    if (fatal) gQuitRequested = 1;
}

void ShowMessageBoxArgs(const char* caption, const char* format, std::initializer_list<ReportArg> args) {
    char text[1024];
    if (!FormatReportText(text, sizeof text, format, args)) std::snprintf(text, sizeof text, "%s", format);
    std::fprintf(stderr, "qorvel: %s: %s\n", caption ? caption : "", text);
}
