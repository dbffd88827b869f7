// Dialogs answered on standard error until the window system provides real ones.
#include <cstdio>

#include "platform/dialogs.h"
#include "platform/text_encoding.h"

// Writes the caption and text to standard error and answers with the default button, chosen by
// position: for kYesNoCancel, defaultButton 2 gives kAnswerCancel and 1 gives kAnswerNo; any other
// value gives the first button.
int ShowPlatformMessageBox(const char* caption, const char* text, DialogButtons buttons, DialogIcon, int defaultButton) {
    std::fprintf(stderr, "qorvel: %s: %s\n", SjisToUtf8(caption ? caption : "").c_str(),
                 SjisToUtf8(text ? text : "").c_str());
    switch (buttons) {
        case DialogButtons::kOk: return kAnswerOk;
        case DialogButtons::kOkCancel: return defaultButton == 1 ? kAnswerCancel : kAnswerOk;
        case DialogButtons::kYesNo: return defaultButton == 1 ? kAnswerNo : kAnswerYes;
        case DialogButtons::kYesNoCancel:
            return defaultButton == 2 ? kAnswerCancel : defaultButton == 1 ? kAnswerNo : kAnswerYes;
    }
    // Reached only for a value outside the enumeration.
    return kAnswerOk;
}

// The edit button is never offered, so the answer is always 0, as if the dialog was closed.
int ShowPlatformErrorDialog(const char* caption, const char* text, bool) {
    std::fprintf(stderr, "qorvel: %s\n%s\n", SjisToUtf8(caption ? caption : "").c_str(),
                 SjisToUtf8(text ? text : "").c_str());
    return 0;
}
