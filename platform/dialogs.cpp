// Message boxes and the error dialog: SDL boxes on the SDL backend, recorded
// and scripted answers everywhere else.
#include "platform/dialogs.h"

#include <cstdio>
#include <mutex>

#include "platform/box_text_wrap.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "platform/window_internal.h"

namespace {

// Button labels, Shift-JIS.
constexpr const char* kLabelOk = "OK";
constexpr const char* kLabelCancel = "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b";  // キャンセル
constexpr const char* kLabelYes = "\x82\xcd\x82\xa2";                              // はい
constexpr const char* kLabelNo = "\x82\xa2\x82\xa2\x82\xa6";                       // いいえ
constexpr const char* kLabelEdit = "\x95\xd2\x8f\x57(&E)";                         // 編集(&E)
constexpr const char* kLabelClose = "\x8f\x49\x97\xb9(&X)";                        // 終了(&X)

constexpr int kErrorDialogClosed = 0;
constexpr int kErrorDialogEdit = 1;

std::mutex gDialogLock;
DialogResponder gResponder;
std::vector<DialogRecord> gRecords;

struct ButtonChoice {
    int answer;
    const char* label;
};

std::vector<ButtonChoice> BoxButtons(DialogButtons buttons) {
    switch (buttons) {
        case DialogButtons::kOk: return {{kAnswerOk, kLabelOk}};
        case DialogButtons::kOkCancel: return {{kAnswerOk, kLabelOk}, {kAnswerCancel, kLabelCancel}};
        case DialogButtons::kYesNo: return {{kAnswerYes, kLabelYes}, {kAnswerNo, kLabelNo}};
        case DialogButtons::kYesNoCancel:
            return {{kAnswerYes, kLabelYes}, {kAnswerNo, kLabelNo}, {kAnswerCancel, kLabelCancel}};
    }
    return {{kAnswerOk, kLabelOk}};
}

std::vector<ButtonChoice> ErrorDialogButtons(bool withEditButton) {
    if (withEditButton) return {{kErrorDialogEdit, kLabelEdit}, {kErrorDialogClosed, kLabelClose}};
    return {{kErrorDialogClosed, kLabelClose}};
}

// Closing a box without choosing: Cancel where there is one, No for Yes/No, else OK.
int ClosedAnswer(DialogButtons buttons) {
    switch (buttons) {
        case DialogButtons::kOk: return kAnswerOk;
        case DialogButtons::kYesNo: return kAnswerNo;
        default: return kAnswerCancel;
    }
}

bool Offers(const std::vector<ButtonChoice>& choices, int answer) {
    for (const ButtonChoice& c : choices)
        if (c.answer == answer) return true;
    return false;
}

// The label as SDL shows it: UTF-8 without the '&' that marks a mnemonic.
std::string DisplayLabel(const char* sjis) {
    std::string text;
    for (const char* p = sjis; *p; ++p)
        if (*p != '&') text.push_back(*p);
    return SjisToUtf8(text);
}

// A text as the host shows it: UTF-8, with line ends as "\n" alone (callers may
// pass the "\r\n" of edit controls).
std::string DisplayText(const char* sjis) {
    std::string text;
    for (const char* p = sjis; *p; ++p)
        if (!(p[0] == '\r' && p[1] == '\n')) text.push_back(*p);
    return SjisToUtf8(text);
}

void WriteToStandardError(const char* caption, const char* text) {
    std::fprintf(stderr, "qorvel: [%s] %s\n", DisplayText(caption).c_str(), DisplayText(text).c_str());
}

bool ShowsRealBoxes() { return IsWindowSystemRunning() && CurrentWindowBackend() == WindowBackend::kSdl; }

// Records the box and asks the responder; the default answer without one.
int AnswerWithoutDisplay(DialogRecord record, const std::vector<ButtonChoice>& choices, int defaultAnswer) {
    for (const ButtonChoice& c : choices) record.buttonLabels.emplace_back(c.label);
    DialogResponder responder;
    {
        std::lock_guard lock(gDialogLock);
        gRecords.push_back(record);
        responder = gResponder;
    }
    if (!responder) return defaultAnswer;
    int answer = responder(record);
    return Offers(choices, answer) ? answer : defaultAnswer;
}

constexpr int kBoxNotShown = -2;

// A box that could not be shown (its text is already on standard error) takes
// its default answer, and says so: the player learns what was decided for them.
int AnsweredWithoutTheUser(const std::vector<ButtonChoice>& choices, int answer) {
    const char* label = "";
    for (const ButtonChoice& c : choices)
        if (c.answer == answer) label = c.label;
    std::fprintf(stderr, "qorvel: answered \"%s\" without asking, as that box's default\n", DisplayLabel(label).c_str());
    std::fflush(stderr);
    return answer;
}

// Shows the box on the window thread; kBoxNotShown when it could not be shown.
int ShowRealBox(const char* caption, const char* text, DialogIcon icon, const std::vector<ButtonChoice>& choices,
                int returnAnswer, int escapeAnswer) {
    std::vector<std::string> labels;
    for (const ButtonChoice& c : choices) labels.push_back(DisplayLabel(c.label));
    std::vector<MessageBoxButton> buttons;
    for (size_t i = 0; i < choices.size(); ++i)
        buttons.push_back({choices[i].answer, labels[i].c_str(), choices[i].answer == returnAnswer,
                           choices[i].answer == escapeAnswer});
    std::string captionUtf8 = DisplayText(caption);
    std::string textUtf8 = DisplayText(text);
    int chosen = kBoxNotShown;
    RunOnWindowThread([&] {
        // Wrapped for the screen it is shown on (asked on the window thread, as
        // every display query).
        DesktopDisplayInfo desktop{};
        const int screenWidth = GetDesktopDisplayInfo(&desktop) ? desktop.width : 0;
        const std::string wrapped = WrapBoxText(textUtf8, BoxColumnsForScreen(screenWidth));
        chosen = ShowSdlMessageBox(captionUtf8, wrapped, icon, buttons);
    });
    return chosen;
}

}  // namespace

int ShowPlatformMessageBox(const char* caption, const char* text, DialogButtons buttons, DialogIcon icon,
                           int defaultButton) {
    caption = caption ? caption : "";
    text = text ? text : "";
    WriteToStandardError(caption, text);
    std::vector<ButtonChoice> choices = BoxButtons(buttons);
    if (defaultButton < 0 || static_cast<size_t>(defaultButton) >= choices.size()) defaultButton = 0;
    int defaultAnswer = choices[static_cast<size_t>(defaultButton)].answer;

    if (ShowsRealBoxes()) {
        int chosen = ShowRealBox(caption, text, icon, choices, defaultAnswer, ClosedAnswer(buttons));
        if (chosen == kBoxNotShown) return AnsweredWithoutTheUser(choices, defaultAnswer);
        if (chosen == -1) return ClosedAnswer(buttons);
        return Offers(choices, chosen) ? chosen : defaultAnswer;
    }
    DialogRecord record;
    record.kind = DialogRecord::kMessageBox;
    record.caption = caption;
    record.text = text;
    record.buttons = buttons;
    record.icon = icon;
    record.defaultButton = defaultButton;
    return AnswerWithoutDisplay(std::move(record), choices, defaultAnswer);
}

int ShowPlatformErrorDialog(const char* caption, const char* text, bool withEditButton) {
    caption = caption ? caption : "";
    text = text ? text : "";
    WriteToStandardError(caption, text);
    std::vector<ButtonChoice> choices = ErrorDialogButtons(withEditButton);
    // With the edit button it is the default (Enter opens the editor); the close
    // button answers Escape.
    int returnAnswer = withEditButton ? kErrorDialogEdit : kErrorDialogClosed;

    if (ShowsRealBoxes()) {
        int chosen = ShowRealBox(caption, text, DialogIcon::kError, choices, returnAnswer, kErrorDialogClosed);
        if (chosen == kBoxNotShown) return AnsweredWithoutTheUser(choices, kErrorDialogClosed);
        return chosen == kErrorDialogEdit ? kErrorDialogEdit : kErrorDialogClosed;
    }
    DialogRecord record;
    record.kind = DialogRecord::kErrorDialog;
    record.caption = caption;
    record.text = text;
    record.icon = DialogIcon::kError;
    record.defaultButton = 0;
    return AnswerWithoutDisplay(std::move(record), choices, kErrorDialogClosed);
}

void SetDialogResponder(DialogResponder responder) {
    std::lock_guard lock(gDialogLock);
    gResponder = std::move(responder);
}

std::vector<DialogRecord> RecordedDialogs() {
    std::lock_guard lock(gDialogLock);
    return gRecords;
}

void ClearRecordedDialogs() {
    std::lock_guard lock(gDialogLock);
    gRecords.clear();
}
