// Message boxes and the error dialog of the platform. Texts and captions are
// Shift-JIS; the platform converts them for display.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class DialogButtons : uint8_t { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class DialogIcon : uint8_t { kNone, kInformation, kWarning, kError, kQuestion };

// Answers, numbered as the scripts see them.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Modal message box; returns the answer. `defaultButton` is 0 for the first
// button, 1 for the second, 2 for the third.
int ShowPlatformMessageBox(const char* caption, const char* text, DialogButtons buttons,
                           DialogIcon icon, int defaultButton);

// The error dialog: shows `text` under `caption`. With `withEditButton` it also
// offers an edit button; returns 1 when the user chose it, 0 when the dialog was closed.
int ShowPlatformErrorDialog(const char* caption, const char* text, bool withEditButton);

// The one-line input dialog: shows `message`, offers `defaultText` for editing
// and is left only with OK. `limitChars` above 0 caps the characters typed
// (limits beyond what the dialog can hold are capped there). Fills `typed`
// (Shift-JIS, at most kDialogTextMaxBytes bytes) and returns true; false when
// no dialog could be shown.
bool ShowPlatformInputDialog(const char* title, const char* message, const char* defaultText, int limitChars,
                             std::string* typed);

// The comment editor, opened on `text`: 1 after OK with `edited` filled
// (Shift-JIS, at most kCommentMaxBytes bytes), 0 after Cancel, -1 when no dialog
// could be shown.
int ShowPlatformCommentDialog(const char* text, std::string* edited);

inline constexpr int kDialogTextMaxBytes = 4095;
inline constexpr int kCommentMaxBytes = 256;

// ---- Boxes without a display ------------------------------------------------
//
// Every box and dialog also writes its caption and text to standard error. On
// the SDL backend they are real modal boxes (run on the window thread, so any
// thread may ask). With the null backend, or before the window system runs,
// nothing is shown: each one is recorded and answered by the responder that a
// test installed, or else by its default answer (the default button of a box,
// 0 for the error dialog), so a headless run never waits for a user.

struct DialogRecord {
    enum Kind : uint8_t { kMessageBox, kErrorDialog, kInputDialog, kCommentDialog } kind = kMessageBox;
    std::string caption;                    // Shift-JIS, as given
    std::string text;                       // Shift-JIS, as given
    DialogButtons buttons = DialogButtons::kOk;
    DialogIcon icon = DialogIcon::kNone;
    int defaultButton = 0;
    std::vector<std::string> buttonLabels;  // Shift-JIS, in the order shown
    std::string defaultText;                // input and comment dialogs: the text offered
    int limitChars = 0;                     // input dialog: its limit (0 none)
};

// Returns the answer: kAnswer* for a box, 1 (edit) or 0 (close) for the error
// dialog. An answer that the box does not offer counts as its default answer.
using DialogResponder = std::function<int(const DialogRecord&)>;
// Installs the responder; an empty one brings the default answers back.
void SetDialogResponder(DialogResponder responder);
// Answers the input and comment dialogs: the text the user typed (cut to the
// dialog's limit as typing would be), or nothing for Cancel (the input dialog,
// which has no Cancel, then keeps its default text). Without one, the input
// dialog answers its default text and the comment dialog Cancel.
using TextDialogResponder = std::function<std::optional<std::string>(const DialogRecord&)>;
void SetTextDialogResponder(TextDialogResponder responder);
// The boxes and dialogs recorded so far, oldest first.
std::vector<DialogRecord> RecordedDialogs();
void ClearRecordedDialogs();
