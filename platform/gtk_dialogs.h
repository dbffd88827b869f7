// Boxes and dialogs drawn by GTK, so Japanese text uses the desktop's fonts and
// is typed through the desktop's input method. Each belongs to the game's
// window `owner` (its X11 id, 0 for none) as the desktop sees it: kept above
// it, and the keyboard goes back to it when the box closes. Window thread only: GTK belongs
// to the one thread that first opened it, and every call here refuses to run
// on another. Texts are UTF-8.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

// Returned when GTK cannot open the display (or is asked from a thread that
// does not own it): the caller falls back to another kind of box.
inline constexpr int kGtkNotShown = -2;

// True once GTK was opened in this process (it then shares fontconfig with the
// engine's glyphs until the process ends).
bool GtkWasOpened();

struct GtkBoxButton {
    int answer;
    std::string utf8Label;  // '_' marks the mnemonic
};

// A message box; the chosen button's answer, `closedAnswer` when the box was
// closed without a choice.
int ShowGtkMessageBox(const std::string& caption, const std::string& text, DialogIcon icon,
                      const std::vector<GtkBoxButton>& buttons, int defaultAnswer, int closedAnswer, uint64_t owner);

// The error dialog: the text in a scrollable read-only view, a copy button that
// hands the text to `copy` and keeps the dialog open, and `buttons`.
int ShowGtkErrorDialog(const std::string& caption, const std::string& text, const std::vector<GtkBoxButton>& buttons,
                       int defaultAnswer, int closedAnswer, const std::function<void(const std::string&)>& copy,
                       uint64_t owner);

// The one-line input dialog: left only with OK (1); `limitChars` above 0 caps the
// characters typed.
int ShowGtkInputDialog(const std::string& title, const std::string& message, const std::string& defaultText,
                       int limitChars, std::string* typed, uint64_t owner);

// The comment editor: 1 OK (`edited` filled), 0 cancelled. `fitsLimit` tells
// whether a text may stand in the editor; typing that would break it is cut.
int ShowGtkCommentDialog(const std::string& title, const std::string& text, const std::string& okLabel,
                         const std::string& cancelLabel, const std::function<bool(const std::string&)>& fitsLimit,
                         std::string* edited, uint64_t owner);
