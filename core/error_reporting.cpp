// The four reporters, the error dialog and the engine's message box.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/engine_state.h"
#include "core/error_report.h"
#include "core/shift_jis.h"
#include "platform/dialogs.h"
#include "platform/text_encoding.h"

namespace {

// [対象ファイル]\n%s\n\n[場所]\n%d 行目\n\n[内容]\n\n
constexpr char kLocationPrefixFormat[] =
    "[\x91\xCE\x8F\xDB\x83t\x83@\x83" "C\x83\x8B]\n%s\n\n[\x8F\xEA\x8F\x8A]\n%d \x8Ds\x96\xDA\n\n"
    "[\x93\xE0\x97" "e]\n\n";

// A "\n" doubled into "\r\n" must fit here.
constexpr size_t kCrLfBufferSize = 2 * kReportBufferSize;

int PresentPlatformErrorDialog(const char* caption, const char* text, bool withEditButton) {
    return ShowPlatformErrorDialog(caption, text, withEditButton);
}

void PresentPlatformMessageBox(const char* caption, const char* text) {
    ShowPlatformMessageBox(caption, text, DialogButtons::kOk, DialogIcon::kNone, 0);
}

// Reports may come from the frame thread and, before the game thread starts or
// for window events, from the main thread.
std::mutex gReportMutex;
// The location prefix of the last report (empty without a location) and its text.
char gLocationPrefix[kReportBufferSize];
const char* gReportText = "";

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
    if (fatal) gQuitRequested = 1;
    return gErrorMessageBuffer;
}

void Report(int code, uint8_t fatal, bool withLocation, std::initializer_list<ReportArg> args) {
    char dialogText[kReportBufferSize];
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
        // Every report also goes to standard error, so a run without a display
        // (or whose dialog was already taken by an earlier report) says why it ended.
        std::fprintf(stderr, "qorvel: error %06d%s\n%s\n", code, fatal ? " (fatal)" : "",
                     SjisToUtf8(dialogText).c_str());
        std::fflush(stderr);
    }
    ShowErrorDialog(dialogText);
}

}  // namespace

const char* gErrorDialogCaption = kDebugInfoCaption;
char gErrorMessageBuffer[kReportBufferSize];
char gErrorDialogBuffer[kReportBufferSize];
ErrorLocation gErrorLocation;
std::atomic<uint8_t> gErrorDialogShown{0};

bool (*gCurrentScriptLocation)(const char** sourceName, int32_t* line) = nullptr;
bool (*gDebugModeEnabled)() = nullptr;
void (*gShowCursorForDialog)() = nullptr;
int (*gErrorDialogPresenter)(const char* caption, const char* text, bool withEditButton) =
    PresentPlatformErrorDialog;
void (*gMessageBoxPresenter)(const char* caption, const char* text) = PresentPlatformMessageBox;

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
    // Only the first report of a run is shown.
    if (gErrorDialogShown.exchange(1) != 0) return;
    if (gShowCursorForDialog) gShowCursorForDialog();
    char crlfText[kCrLfBufferSize];
    ConvertToCrLf(crlfText, sizeof crlfText, text ? text : "");
    const ErrorLocation location = gErrorLocation;
    const bool debugMode = gDebugModeEnabled && gDebugModeEnabled();
    const bool withEditButton = debugMode && location.present;
    // The edit button opens the editor and leaves the dialog open.
    while (gErrorDialogPresenter &&
           gErrorDialogPresenter(gErrorDialogCaption, crlfText, withEditButton) == 1 && withEditButton) {
        OpenSourceInEditor(location);
    }
}

void ShowMessageBoxArgs(const char* caption, const char* format, std::initializer_list<ReportArg> args) {
    char text[kReportBufferSize];
    if (!FormatReportText(text, sizeof text, format ? format : "", args))
        CopyBounded(text, sizeof text, format ? format : "");
    std::fprintf(stderr, "qorvel: %s: %s\n", SjisToUtf8(caption ? caption : "").c_str(),
                 SjisToUtf8(text).c_str());
    std::fflush(stderr);
    if (gMessageBoxPresenter) gMessageBoxPresenter(caption, text);
}

size_t ConvertToCrLf(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return 0;
    size_t n = 0;
    while (*text) {
        const size_t step = CharLength(text);
        if (step == 1 && *text == '\n') {
            if (n + 2 > capacity - 1) break;
            out[n++] = '\r';
            out[n++] = '\n';
        } else {
            if (n + step > capacity - 1) break;
            std::memcpy(out + n, text, step);
            n += step;
        }
        text += step;
    }
    out[n] = 0;
    return n;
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
    std::lock_guard lock(gReportMutex);
    ResetErrorTexts();
    gErrorLocation = ErrorLocation{};
    gErrorMessageBuffer[0] = 0;
    gErrorDialogBuffer[0] = 0;
    gLocationPrefix[0] = 0;
    gReportText = "";
    gErrorDialogShown = 0;
    gErrorDialogCaption = kDebugInfoCaption;
}
