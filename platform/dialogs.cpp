// Message boxes and dialogs: GTK dialogs on the SDL backend (SDL's own box
// when GTK cannot open the display, standard error when that fails too),
// recorded and scripted answers everywhere else.
#include "platform/dialogs.h"

#include <cstdio>
#include <mutex>

#include "platform/box_text_wrap.h"
#include "platform/clipboard.h"
#include "platform/gtk_dialogs.h"
#include "platform/termination_signals.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "platform/window_internal.h"
#include "platform/window_x11.h"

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

// "コメント編集", "ｷｬﾝｾﾙ"
constexpr const char* kCommentTitle = "\x83\x52\x83\x81\x83\x93\x83\x67\x95\xd2\x8f\x57";
constexpr const char* kCommentCancel = "\xb7\xac\xdd\xbe\xd9";

std::mutex gDialogLock;
DialogResponder gResponder;
TextDialogResponder gTextResponder;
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

// The label as GTK shows it: '_' marks the mnemonic instead of '&'.
std::string GtkLabel(const char* sjis) {
    std::string text = sjis;
    for (char& c : text)
        if (c == '&') c = '_';
    return SjisToUtf8(text);
}

void CopyToClipboard(const std::string& utf8) { SetHostClipboardText(Utf8ToSjis(utf8)); }

// Shows the box on the window thread (a GTK box, else SDL's); kBoxNotShown when
// neither could be shown.
int ShowRealBox(const char* caption, const char* text, DialogIcon icon, const std::vector<ButtonChoice>& choices,
                int returnAnswer, int escapeAnswer, bool errorDialog = false) {
    std::vector<GtkBoxButton> gtkButtons;
    for (const ButtonChoice& c : choices) gtkButtons.push_back({c.answer, GtkLabel(c.label)});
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
        const WindowHandle owner = BoxOwnerWindow();
        const uint64_t ownerId = NativeIdOfWindow(owner);
        chosen = errorDialog ? ShowGtkErrorDialog(captionUtf8, textUtf8, gtkButtons, returnAnswer, escapeAnswer,
                                                  CopyToClipboard, ownerId)
                             : ShowGtkMessageBox(captionUtf8, textUtf8, icon, gtkButtons, returnAnswer, escapeAnswer,
                                                 ownerId);
        if (chosen != kGtkNotShown) {
            ReturnKeyboardAfterBox(owner);
            return;
        }
        // After a terminating signal no box opens: the shutdown must not wait
        // for a player (one open then is closed by the signal). Nor once the
        // display is gone (GTK may have failed to open it for that reason):
        // nobody could see it, and the window library's box would only try.
        if (TerminationSignalArrived() || !X11DisplayAnswers()) {
            chosen = -1;
            return;
        }
        // Wrapped and cut for the screen it is shown on (asked on the window
        // thread, as every display query).
        DesktopDisplayInfo desktop{};
        if (!GetDesktopDisplayInfo(&desktop)) desktop = DesktopDisplayInfo{};
        const std::string fitted = KeepBoxLines(WrapBoxText(textUtf8, BoxColumnsForScreen(desktop.width)),
                                                BoxLinesForScreen(desktop.height));
        chosen = ShowSdlMessageBox(captionUtf8, fitted, icon, buttons, owner);
        if (chosen != kBoxNotShown) ReturnKeyboardAfterBox(owner);
    });
    return chosen;
}

bool IsSjisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Bytes of the Shift-JIS character at `i` (a lead byte at the very end counts alone).
size_t SjisCharLength(const std::string& text, size_t i) {
    return IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// `text` cut to at most `maxBytes` bytes and, with `maxChars` above 0, that many
// characters, never inside a two-byte character.
std::string CutSjis(const std::string& text, size_t maxBytes, int maxChars) {
    size_t end = 0;
    int chars = 0;
    while (end < text.size() && (maxChars <= 0 || chars < maxChars)) {
        const size_t length = SjisCharLength(text, end);
        if (end + length > maxBytes) break;
        end += length;
        ++chars;
    }
    return text.substr(0, end);
}

// Line ends as the engine's texts carry them ("\r\n") and as GTK shows them ("\n").
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

// A text dialog recorded and answered by the test's responder; nothing for Cancel.
std::optional<std::string> AnswerTextWithoutDisplay(DialogRecord record, std::optional<std::string> defaultAnswer) {
    TextDialogResponder responder;
    {
        std::lock_guard lock(gDialogLock);
        gRecords.push_back(record);
        responder = gTextResponder;
    }
    return responder ? responder(record) : defaultAnswer;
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
        int chosen =
            ShowRealBox(caption, text, DialogIcon::kError, choices, returnAnswer, kErrorDialogClosed, true);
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

bool ShowPlatformInputDialog(const char* title, const char* message, const char* defaultText, int limitChars,
                             std::string* typed) {
    title = title ? title : "";
    message = message ? message : "";
    defaultText = defaultText ? defaultText : "";
    // A limit beyond the text the dialog hands back means no more than that text.
    if (limitChars < 0 || limitChars > kDialogTextMaxBytes) limitChars = kDialogTextMaxBytes;
    WriteToStandardError(title, message);
    std::optional<std::string> answer;
    if (ShowsRealBoxes()) {
        int shown = kGtkNotShown;
        std::string typedUtf8;
        RunOnWindowThread([&] {
            const WindowHandle owner = BoxOwnerWindow();
            shown = ShowGtkInputDialog(DisplayText(title), DisplayText(message), DisplayText(defaultText), limitChars,
                                       &typedUtf8, NativeIdOfWindow(owner));
            if (shown != kGtkNotShown) ReturnKeyboardAfterBox(owner);
        });
        if (shown == kGtkNotShown) {
            std::fprintf(stderr, "qorvel: the input dialog cannot be shown\n");
            return false;
        }
        answer = Utf8ToSjis(typedUtf8);
    } else {
        DialogRecord record;
        record.kind = DialogRecord::kInputDialog;
        record.caption = title;
        record.text = message;
        record.defaultText = defaultText;
        record.limitChars = limitChars;
        record.buttonLabels = {kLabelOk};
        answer = AnswerTextWithoutDisplay(std::move(record), std::string(defaultText));
        if (!answer) answer = std::string(defaultText);  // there is no Cancel to choose
    }
    *typed = CutSjis(*answer, kDialogTextMaxBytes, limitChars);
    return true;
}

int ShowPlatformCommentDialog(const char* text, std::string* edited) {
    text = text ? text : "";
    std::optional<std::string> answer;
    if (ShowsRealBoxes()) {
        int shown = kGtkNotShown;
        std::string editedUtf8;
        const auto fits = [](const std::string& utf8) {
            return WithCrLf(Utf8ToSjis(utf8)).size() <= static_cast<size_t>(kCommentMaxBytes);
        };
        RunOnWindowThread([&] {
            const WindowHandle owner = BoxOwnerWindow();
            shown = ShowGtkCommentDialog(SjisToUtf8(kCommentTitle), DisplayText(text), kLabelOk,
                                         SjisToUtf8(kCommentCancel), fits, &editedUtf8, NativeIdOfWindow(owner));
            if (shown != kGtkNotShown) ReturnKeyboardAfterBox(owner);
        });
        if (shown == kGtkNotShown) {
            std::fprintf(stderr, "qorvel: the comment dialog cannot be shown\n");
            return -1;
        }
        if (shown == 1) answer = WithCrLf(Utf8ToSjis(editedUtf8));
    } else {
        DialogRecord record;
        record.kind = DialogRecord::kCommentDialog;
        record.caption = kCommentTitle;
        record.defaultText = text;
        record.buttonLabels = {kLabelOk, kCommentCancel};
        answer = AnswerTextWithoutDisplay(std::move(record), std::nullopt);
    }
    if (!answer) return 0;
    *edited = CutSjis(*answer, kCommentMaxBytes, 0);
    return 1;
}

void SetTextDialogResponder(TextDialogResponder responder) {
    std::lock_guard lock(gDialogLock);
    gTextResponder = std::move(responder);
}
