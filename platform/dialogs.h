// Message boxes and the error dialog of the platform. Texts and captions are
// Shift-JIS; the platform converts them for display.
#pragma once
#include <cstdint>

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
