// The real boxes on a virtual X display: a GTK message box answered by a key
// press (xdotool), every kind of box with a text far too long for a small
// screen, and the clipboard's round trip with Japanese text.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/termination_signals.h"
#include "platform/window_system.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_display.h"

namespace {

// "日本語テキスト" in Shift-JIS
const std::string kJapanese = "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67";

void AnswerBoxWithReturn() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    // xdotool waits for the box to appear (no clock involved), focuses it and
    // presses Return, which chooses the default button. It is started before
    // the box: a process started while GTK opens for its first box (mapping
    // GTK's libraries) could fail to start under the sanitizers, and the box
    // would wait for ever.
    FILE* presser = popen("timeout 30 sh -c 'w=$(xdotool search --sync --onlyvisible --name \"^QvGtkBox$\" | head -n 1);"
                          " xdotool windowfocus --sync $w; xdotool key --window $w Return'",
                          "r");
    if (!presser) {
        const int error = errno;
        ShutdownWindowSystem();
        FAIL() << "xdotool cannot start: " << std::strerror(error);
    }
    const int answer = ShowPlatformMessageBox("QvGtkBox", kJapanese.c_str(), DialogButtons::kYesNoCancel,
                                              DialogIcon::kQuestion, 1);
    pclose(presser);
    EXPECT_EQ(answer, kAnswerNo) << "Return chose the default, the second button";
    ShutdownWindowSystem();
}

void ClipboardRoundTrip() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    ASSERT_TRUE(SetHostClipboardText(kJapanese + "abc"));
    EXPECT_EQ(GetHostClipboardText().value_or("none"), kJapanese + "abc");
    // Invalid Shift-JIS (a lead byte followed by a control byte) is replaced,
    // never passed on as broken UTF-8.
    ASSERT_TRUE(SetHostClipboardText("a\x81"));
    EXPECT_EQ(GetHostClipboardText().value_or("none"), "a?");
    ShutdownWindowSystem();
    EXPECT_FALSE(GetHostClipboardText()) << "no window system, no clipboard";
}

// A text of a few hundred lines with a line far wider than any screen among
// them (no space to break it at), Shift-JIS.
const std::string& TooLongAText() {
    static const std::string text = [] {
        std::string lines;
        for (int line = 1; line <= 300; ++line) {
            lines += "line " + std::to_string(line) + " " + kJapanese + "\n";
            if (line == 150) lines += std::string(600, 'W') + "\n";
        }
        return lines + "the end";
    }();
    return text;
}

// A box as it lay on the screen, and how it was answered.
struct AnsweredBox {
    int presser = -1;  // press_box_keys's exit status: 0 once the box was gone
    std::string said;  // its report of the box's place
    std::string answer;
};

// Opens a box with `open` (which returns how it was answered) while the
// player, BUILD/press_box_keys (tests/support/press_box_keys.cpp), waits for
// the box named `title`, tells where it lies and presses `keys`. The player is
// started before the box (see AnswerBoxWithReturn). A box it cannot answer is
// closed as a terminating signal closes it, so the test fails instead of
// waiting for a player who never comes.
AnsweredBox OpenAndPress(const char* title, const char* keys, const std::function<std::string()>& open) {
    AnsweredBox box;
    InstallTerminationSignals();
    const std::string command = "'" + (BinaryDir() / "press_box_keys").string() + "' '" + title + "' 30 " + keys;
    FILE* presser = popen(command.c_str(), "r");
    if (!presser) {
        RestoreTerminationSignals();
        ADD_FAILURE() << "the presser cannot start: " << std::strerror(errno);
        return box;
    }
    std::thread player([&] {
        char line[256];
        while (std::fgets(line, sizeof line, presser)) box.said += line;
        const int status = pclose(presser);
        box.presser = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (box.presser != 0) kill(getpid(), SIGTERM);
    });
    box.answer = open();
    player.join();
    RestoreTerminationSignals();
    return box;
}

// Where press_box_keys said the box lay.
struct BoxPlace {
    int x = 0, y = 0, width = 0, height = 0;  // the frame
    int boxWidth = 0, boxHeight = 0;          // the box within it
    int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
    bool FrameWithinTheArea() const {
        return x >= areaX && y >= areaY && x + width <= areaX + areaWidth && y + height <= areaY + areaHeight;
    }
};

std::optional<BoxPlace> PlaceSaid(const std::string& said) {
    BoxPlace p;
    if (std::sscanf(said.c_str(), "frame %d %d %d %d box %d %d area %d %d %d %d", &p.x, &p.y, &p.width, &p.height,
                    &p.boxWidth, &p.boxHeight, &p.areaX, &p.areaY, &p.areaWidth, &p.areaHeight) != 10)
        return std::nullopt;
    return p;
}

// A box of the tables below: the title it shows (UTF-8, as the desktop has
// it), the keys pressed, how it opens (returning how it was answered), the
// answer, and whether its text is the one too long for the screen.
struct BoxCase {
    const char* what;
    const char* title;
    const char* keys;
    std::function<std::string()> open;
    std::string answer;
    bool longText = true;
};

// Each box, on a 320x240 screen, opens within the work area, desktop's frame
// included, and is answered by its keys. A box with the long text takes much
// of the screen (its text scrolls there, the buttons beneath it); a short
// text keeps the small box GTK makes for it.
void EachBoxFitsASmallScreen(const std::vector<BoxCase>& cases) {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.keys);
        const AnsweredBox shown = OpenAndPress(c.title, c.keys, c.open);
        EXPECT_EQ(shown.presser, 0) << "the box did not come (1), did not go (2) or the server stopped answering (3): "
                                    << shown.said;
        EXPECT_EQ(shown.answer, c.answer);
        const std::optional<BoxPlace> place = PlaceSaid(shown.said);
        if (!place) {
            ADD_FAILURE() << "no place said: " << shown.said;
            continue;
        }
        EXPECT_TRUE(place->FrameWithinTheArea()) << shown.said;
        EXPECT_EQ(place->boxHeight >= place->areaHeight / 2, c.longText)
            << (c.longText ? "a long text takes much of the screen: " : "a short text in a small box: ")
            << shown.said;
    }
    ShutdownWindowSystem();
}

// The message boxes of every kind with the long text. (They grew with their
// text, their buttons thousands of pixels below the screen.)
std::vector<BoxCase> MessageBoxCases() {
    const auto box = [](DialogButtons buttons, DialogIcon icon, int defaultButton, const std::string& text) {
        return [=] { return std::to_string(ShowPlatformMessageBox("QvFit", text.c_str(), buttons, icon, defaultButton)); };
    };
    const std::string& text = TooLongAText();
    return {
        {"OK box", "QvFit", "Return", box(DialogButtons::kOk, DialogIcon::kInformation, 0, text), "1"},
        {"OK box", "QvFit", "Escape", box(DialogButtons::kOk, DialogIcon::kNone, 0, text), "1"},
        {"OK/Cancel box", "QvFit", "Return", box(DialogButtons::kOkCancel, DialogIcon::kWarning, 0, text), "1"},
        {"OK/Cancel box", "QvFit", "Escape", box(DialogButtons::kOkCancel, DialogIcon::kWarning, 0, text), "2"},
        {"Yes/No box", "QvFit", "Return", box(DialogButtons::kYesNo, DialogIcon::kQuestion, 0, text), "6"},
        {"Yes/No box", "QvFit", "Escape", box(DialogButtons::kYesNo, DialogIcon::kQuestion, 0, text), "7"},
        {"Yes/No/Cancel box", "QvFit", "Return", box(DialogButtons::kYesNoCancel, DialogIcon::kError, 1, text), "7"},
        {"Yes/No/Cancel box", "QvFit", "Escape", box(DialogButtons::kYesNoCancel, DialogIcon::kError, 1, text), "2"},
        {"short box", "QvFit", "Return", box(DialogButtons::kOkCancel, DialogIcon::kNone, 0, "short"), "1", false},
    };
}

// The error dialog, the input dialog (left only with OK: Escape does nothing
// there; it grew with its message as the message boxes did) and the comment
// editor (Return types a line end there, refused as the text is beyond the
// editor's limit already; Escape cancels) with the long text.
std::vector<BoxCase> DialogCases() {
    const auto errorDialog = [] { return std::to_string(ShowPlatformErrorDialog("QvFit", TooLongAText().c_str(), true)); };
    const auto inputDialog = [] {
        std::string typed;
        return ShowPlatformInputDialog("QvFit", TooLongAText().c_str(), "abc", 0, &typed) ? typed : "not shown";
    };
    const auto commentDialog = [] {
        std::string edited = "untouched";
        return std::to_string(ShowPlatformCommentDialog(TooLongAText().c_str(), &edited)) + " " + edited;
    };
    const char* commentTitle = "\xE3\x82\xB3\xE3\x83\xA1\xE3\x83\xB3\xE3\x83\x88\xE7\xB7\xA8\xE9\x9B\x86";  // コメント編集
    return {
        {"error dialog", "QvFit", "Return", errorDialog, "1"},
        {"error dialog", "QvFit", "Escape", errorDialog, "0"},
        {"input dialog", "QvFit", "Return", inputDialog, "abc"},
        {"input dialog", "QvFit", "Escape Return", inputDialog, "abc"},
        {"comment editor", commentTitle, "Return Escape", commentDialog, "0 untouched"},
    };
}

TEST(GtkBoxes, MessageBoxAnsweredByAKeyPress) {
    if (RunTestOnVirtualDisplay("GtkBoxes.MessageBoxAnsweredByAKeyPress", "QORVEL_GTK_BOX_CHILD")) AnswerBoxWithReturn();
}

// The window manager places the box and gives it the focus itself.
TEST(GtkBoxes, MessageBoxAnsweredByAKeyPressUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("GtkBoxes.MessageBoxAnsweredByAKeyPressUnderAWindowManager", "QORVEL_GTK_BOX_CHILD",
                                VirtualDesktop::kWindowManager))
        AnswerBoxWithReturn();
}

TEST(GtkBoxes, MessageBoxesWithALongTextFitASmallScreen) {
    if (RunTestOnVirtualDisplay("GtkBoxes.MessageBoxesWithALongTextFitASmallScreen", "QORVEL_GTK_FIT_CHILD",
                                VirtualDesktop::kBareServer, 240, "320x240x24"))
        EachBoxFitsASmallScreen(MessageBoxCases());
}

TEST(GtkBoxes, DialogsWithALongTextFitASmallScreen) {
    if (RunTestOnVirtualDisplay("GtkBoxes.DialogsWithALongTextFitASmallScreen", "QORVEL_GTK_FIT_CHILD",
                                VirtualDesktop::kBareServer, 240, "320x240x24"))
        EachBoxFitsASmallScreen(DialogCases());
}

// The desktop's frame and title bar take their part of the screen (metacity's
// are the largest of the desktops players use).
TEST(GtkBoxes, MessageBoxesWithALongTextFitASmallScreenUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("GtkBoxes.MessageBoxesWithALongTextFitASmallScreenUnderAWindowManager",
                                "QORVEL_GTK_FIT_CHILD", VirtualDesktop::kMetacity, 240, "320x240x24"))
        EachBoxFitsASmallScreen(MessageBoxCases());
}

TEST(GtkBoxes, DialogsWithALongTextFitASmallScreenUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("GtkBoxes.DialogsWithALongTextFitASmallScreenUnderAWindowManager",
                                "QORVEL_GTK_FIT_CHILD", VirtualDesktop::kMetacity, 240, "320x240x24"))
        EachBoxFitsASmallScreen(DialogCases());
}

TEST(GtkBoxes, ClipboardRoundTripWithJapaneseText) {
    if (RunTestOnVirtualDisplay("GtkBoxes.ClipboardRoundTripWithJapaneseText", "QORVEL_CLIPBOARD_CHILD"))
        ClipboardRoundTrip();
}

}  // namespace
