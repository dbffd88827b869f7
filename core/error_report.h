// Numbered error reports and the engine's message box.
//
// Every reporter takes the six-digit error code, the fatal byte (kFatal or
// kNonFatal) and the arguments that the code's text expects (see
// core/report_text_format.h). The codes are named in core/error_codes.h, their
// texts come from core/error_texts.h.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/report_text_format.h"

inline constexpr uint8_t kNonFatal = 0;
inline constexpr uint8_t kFatal = 1;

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
// The report state and the error dialog.

// Report and dialog buffers hold at most 1023 bytes and the terminator.
inline constexpr size_t kReportBufferSize = 1024;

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
// Set by a fatal error (start-up clears it again after the licence notices
// that "/info" asks for) and by the sound thread's end on an error: the process then ends with a non-zero
// exit code, so a launcher can tell the failure from a player's quit.
extern std::atomic<uint8_t> gRunFailed;

// The script engine tells where the current task stands: the source name of its
// script file and the line of its current command. Returns false when there is
// no current task or no script list. Null: reports carry no location.
extern bool (*gCurrentScriptLocation)(const char** sourceName, int32_t* line);
// The input layer makes the cursor visible before the dialog opens. Null: nothing to do.
extern void (*gShowCursorForDialog)();

// Build the message buffer for a report with or without the script location,
// set the location and, when fatal, request the quit. Return the message buffer.
const char* BuildScriptErrorText(int code, uint8_t fatal);
const char* BuildErrorText(int code, uint8_t fatal);

// Opens the error dialog with `text`, unless a dialog was already opened in this
// run. In debug mode (configuration file) a report with a location offers the
// editor jump.
void ShowErrorDialog(const char* text);

// A thread that must never wait for the window thread hands its error dialog
// over instead of opening it: the sound thread reports while it holds
// EngineLock, which the window thread may be waiting for, and once the report
// has asked for the quit the window thread stops serving other threads' boxes.
// The report is still written to standard error at once; the reporting thread
// goes on without an answer (the dialog has none it could use).
void HandErrorDialogsOverOnThisThread();
// Window thread: opens the dialog a thread handed over, once; nothing when no
// dialog waits.
void ShowHandedOverErrorDialog();

// Writes into `destination` (capacity bytes) the name after the last "\" or "/"
// of `path`; returns 1, or 0 with an empty result when the path has no separator
// or ends in one.
int ExtractFileName(char* destination, size_t capacity, const char* path);

// Forgets the table, the location and the dialog-shown byte, and gives the
// dialog its first caption again (for tests and a restart in the same process).
void ResetErrorReports();
