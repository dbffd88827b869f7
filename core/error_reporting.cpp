// The four reporters, the error dialog and the engine's message box.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/config_files.h"
#include "core/editor_jump.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/error_texts.h"
#include "core/shift_jis.h"
#include "platform/dialogs.h"
#include "platform/text_encoding.h"

namespace {

// [対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n
constexpr char kLocationPrefixFormat[] =
    "[\x91\xCE\x8F\xDB\x83t\x83@\x83" "C\x83\x8B]\n%s\n\n[\x8F\xEA\x8F\x8A]\n%d \x8Ds\x96\xDA\n\n"
    "[\x93\xE0\x97" "e]\n\n";

// The "/info" start shows the licence notices as a fatal report; that run succeeds.

// Reports may come from the frame thread and, before the game thread starts or
// for window events, from the main thread.
std::mutex gReportMutex;
// The location prefix of the last report (empty without a location) and its text.
char gLocationPrefix[kReportBufferSize];
const char* gReportText = "";

// Set on the thread that hands its error dialog over instead of opening it.
thread_local bool tHandsDialogsOver = false;

// The error dialog that thread handed over, for the main thread to open.
struct HandedOverDialog {
    std::mutex lock;
    bool waiting = false;  // a dialog is there, not yet opened
    char text[kReportBufferSize];
    ErrorLocation location;
};
HandedOverDialog gHandedOverDialog;

size_t CharLength(const char* p) {
    return (IsLeadByte(static_cast<uint8_t>(*p)) && p[1] != 0) ? 2 : 1;
}

// Appends `text` to the NUL-terminated `out` (capacity bytes), cut at a
// character boundary.
void AppendBounded(char* out, size_t capacity, const char* text) {
    size_t n = std::strlen(out);
    while (*text) {
        const size_t step = CharLength(text);
        if (n + step > capacity - 1) break;
        std::memcpy(out + n, text, step);
        n += step;
        text += step;
    }
    out[n] = 0;
}

void CopyBounded(char* out, size_t capacity, const char* text) {
    out[0] = 0;
    AppendBounded(out, capacity, text);
}

const char* BuildReport(int code, uint8_t fatal, bool withLocation) {
    gErrorLocation = ErrorLocation{};
    gLocationPrefix[0] = 0;
    gReportText = FindErrorText(code);
    const char* sourceName = nullptr;
    int32_t line = 1;
    if (withLocation && gCurrentScriptLocation && gCurrentScriptLocation(&sourceName, &line) && sourceName) {
        gErrorLocation.present = true;
        CopyBounded(gErrorLocation.sourceName, sizeof gErrorLocation.sourceName, sourceName);
        gErrorLocation.line = line;
        FormatReportText(gLocationPrefix, sizeof gLocationPrefix, kLocationPrefixFormat,
                         {gErrorLocation.sourceName, line});
    }
    CopyBounded(gErrorMessageBuffer, sizeof gErrorMessageBuffer, gLocationPrefix);
    AppendBounded(gErrorMessageBuffer, sizeof gErrorMessageBuffer, gReportText);
    // A fatal report asks for the end of the run; a non-fatal one never cancels it.
    if (fatal) {
        gQuitRequested = 1;
        gRunFailed = 1;
    }
    return gErrorMessageBuffer;
}

// Runs the dialog; the edit button opens the editor and leaves the dialog open.
void OpenErrorDialog(const char* text, const ErrorLocation& location) {
    if (gShowCursorForDialog) gShowCursorForDialog();
    const bool withEditButton = gConfig.debugMode != 0 && location.present;
    while (ShowPlatformErrorDialog(gErrorDialogCaption, text, withEditButton) == 1 && withEditButton)
        OpenSourceInEditor(location);
}

void Report(int code, uint8_t fatal, bool withLocation, std::initializer_list<ReportArg> args) {
    char dialogText[kReportBufferSize];
    ErrorLocation location;
    {
        std::lock_guard lock(gReportMutex);
        BuildReport(code, fatal, withLocation);
        // The location prefix goes in front as it stands, so a "%" in a source
        // name is shown unchanged. A text whose placeholders do not take the
        // caller's arguments shows the generic text instead of garbage.
        char formatted[kReportBufferSize];
        if (!FormatReportText(formatted, sizeof formatted, gReportText, args))
            CopyBounded(formatted, sizeof formatted, GenericErrorText());
        CopyBounded(gErrorDialogBuffer, sizeof gErrorDialogBuffer, gLocationPrefix);
        AppendBounded(gErrorDialogBuffer, sizeof gErrorDialogBuffer, formatted);
        std::memcpy(dialogText, gErrorDialogBuffer, sizeof dialogText);
        location = gErrorLocation;
    }
    // Only the first report of a run opens the dialog (which also writes its text
    // to standard error). Every later one is still written there, so a run
    // without a display, or whose dialog an earlier report took, says why it ended.
    const bool first = gErrorDialogShown.exchange(1) == 0;
    std::fprintf(stderr, "qorvel: error %06d%s\n", code, fatal ? " (fatal)" : "");
    if (!first) std::fprintf(stderr, "%s\n", SjisToUtf8(dialogText).c_str());
    std::fflush(stderr);
    if (!first) return;
    if (tHandsDialogsOver) {
        HandedOverDialog& handed = gHandedOverDialog;
        std::lock_guard lock(handed.lock);
        std::memcpy(handed.text, dialogText, sizeof handed.text);
        handed.location = location;
        handed.waiting = true;
        return;
    }
    OpenErrorDialog(dialogText, location);
}

}  // namespace

const char* gErrorDialogCaption = kDebugInfoCaption;
char gErrorMessageBuffer[kReportBufferSize];
char gErrorDialogBuffer[kReportBufferSize];
ErrorLocation gErrorLocation;
std::atomic<uint8_t> gErrorDialogShown{0};
std::atomic<uint8_t> gRunFailed{0};

bool (*gCurrentScriptLocation)(const char** sourceName, int32_t* line) = nullptr;
void (*gShowCursorForDialog)() = nullptr;

const char* BuildScriptErrorText(int code, uint8_t fatal) {
    std::lock_guard lock(gReportMutex);
    return BuildReport(code, fatal, true);
}

const char* BuildErrorText(int code, uint8_t fatal) {
    std::lock_guard lock(gReportMutex);
    return BuildReport(code, fatal, false);
}

void ReportScriptErrorArgs(int code, uint8_t fatal, std::initializer_list<ReportArg> args) {
    Report(code, fatal, true, args);
}

void ReportErrorArgs(int code, uint8_t fatal, std::initializer_list<ReportArg> args) {
    Report(code, fatal, false, args);
}

void ShowErrorDialog(const char* text) {
    if (gErrorDialogShown.exchange(1) != 0) return;
    ErrorLocation location;
    {
        std::lock_guard lock(gReportMutex);
        location = gErrorLocation;
    }
    OpenErrorDialog(text ? text : "", location);
}

void HandErrorDialogsOverOnThisThread() { tHandsDialogsOver = true; }

void ShowHandedOverErrorDialog() {
    char text[kReportBufferSize];
    ErrorLocation location;
    {
        HandedOverDialog& handed = gHandedOverDialog;
        std::lock_guard lock(handed.lock);
        if (!handed.waiting) return;
        handed.waiting = false;
        std::memcpy(text, handed.text, sizeof text);
        location = handed.location;
    }
    OpenErrorDialog(text, location);
}

void ShowMessageBoxArgs(const char* caption, const char* format, std::initializer_list<ReportArg> args) {
    char text[kReportBufferSize];
    if (!FormatReportText(text, sizeof text, format ? format : "", args))
        CopyBounded(text, sizeof text, format ? format : "");
    ShowPlatformMessageBox(caption, text, DialogButtons::kOk, DialogIcon::kNone, 0);
}

int ExtractFileName(char* destination, size_t capacity, const char* path) {
    if (capacity == 0) return 0;
    destination[0] = 0;
    if (!path) return 0;
    const char* name = nullptr;
    for (const char* p = path; *p; p += CharLength(p)) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    if (!name || *name == 0) return 0;
    CopyBounded(destination, capacity, name);
    return 1;
}

void ResetErrorReports() {
    {
        std::lock_guard lock(gHandedOverDialog.lock);
        gHandedOverDialog.waiting = false;
    }
    std::lock_guard lock(gReportMutex);
    ResetErrorTexts();
    gErrorLocation = ErrorLocation{};
    gErrorMessageBuffer[0] = 0;
    gErrorDialogBuffer[0] = 0;
    gLocationPrefix[0] = 0;
    gReportText = "";
    gErrorDialogShown = 0;
    gRunFailed = 0;
    gErrorDialogCaption = kDebugInfoCaption;
}
