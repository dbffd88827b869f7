// Numbered error reports and the engine's message box.
//
// Every reporter takes the six-digit error code, the fatal byte (kFatal or
// kNonFatal) and the arguments that the code's text expects. The arguments are
// typed (integers, doubles, texts), so a text from the error-text file whose
// placeholders do not match them is caught instead of reading garbage.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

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

// ---------------------------------------------------------------------------
// The error-text table, the report state and the error dialog.

// Report and dialog buffers hold at most 1023 bytes and the terminator.
inline constexpr size_t kReportBufferSize = 1024;
// The error-text table holds this many records; further records are ignored.
inline constexpr int kErrorTextTableSize = 256;

// Dialog captions.
inline constexpr char kDebugInfoCaption[] = "QORVEL Debug Info.";
inline constexpr char kLicenseInformationCaption[] = "License Information";

// Where the failing script stands, or no location (line 1).
struct ErrorLocation {
    bool present = false;
    char sourceName[261] = {};  // the script's source file, relative to the program folder
    int32_t line = 1;
};

// Caption of the error dialog: kDebugInfoCaption until the "/info" switch or a
// missing script compiler replaces it with kLicenseInformationCaption.
extern const char* gErrorDialogCaption;
// The text built for the last report: location prefix and the code's text.
extern char gErrorMessageBuffer[kReportBufferSize];
// The last report after formatting with the caller's arguments.
extern char gErrorDialogBuffer[kReportBufferSize];
extern ErrorLocation gErrorLocation;
// Set by the first report of the run: only that one opens the dialog.
extern std::atomic<uint8_t> gErrorDialogShown;
// Set by a fatal error (the licence notices, shown as one, do not count) and by
// the sound thread's end on an error: the process then ends with a non-zero
// exit code, so a launcher can tell the failure from a player's quit.
extern std::atomic<uint8_t> gRunFailed;

// The script engine tells where the current task stands: the source name of its
// script file and the line of its current command. Returns false when there is
// no current task or no script list. Null: reports carry no location.
extern bool (*gCurrentScriptLocation)(const char** sourceName, int32_t* line);
// The input layer makes the cursor visible before the dialog opens. Null: nothing to do.
extern void (*gShowCursorForDialog)();

// Reads "qvbin\qve.qbn" into the error-text table. 0 on success, -1 when the
// file cannot be read (reported as 104060). Records past the file's end or past
// the table's 256 entries are ignored.
int LoadErrorTexts();
// The text of a code: a built-in text, else the file's text, else the generic
// internal-error text.
const char* FindErrorText(int code);
// The generic text shown for a code without a text (or whose text does not take
// the report's arguments).
const char* GenericErrorText();

// Build the message buffer for a report with or without the script location,
// set the location and, when fatal, request the quit. Return the message buffer.
const char* BuildScriptErrorText(int code, uint8_t fatal);
const char* BuildErrorText(int code, uint8_t fatal);

// Opens the error dialog with `text`, unless a dialog was already opened in this
// run. In debug mode (configuration file) a report with a location offers the
// editor jump.
void ShowErrorDialog(const char* text);

// Writes into `destination` (capacity bytes) the name after the last "\" or "/"
// of `path`; returns 1, or 0 with an empty result when the path has no separator
// or ends in one.
int ExtractFileName(char* destination, size_t capacity, const char* path);

// The argument vector that opens `path` at `line` in the editor whose file name
// is `editorName` (compared without regard to ASCII case), after the editor's
// own path: each editor has its own way to take a line number.
std::vector<std::string> BuildEditorArguments(const char* editorName, const char* path, int32_t line);

// Opens the source file of `location` at its line in the user's editor.
// Returns 0 when an editor was started, -1 otherwise.
int OpenSourceInEditor(const ErrorLocation& location);

// Forgets the error-text table.
void ResetErrorTexts();
// Forgets the table, the location and the dialog-shown byte, and gives the
// dialog its first caption again (for tests and a restart in the same process).
void ResetErrorReports();
