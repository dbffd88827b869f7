// The real boxes on a virtual X display: a GTK message box answered by a key
// press (xdotool), and the clipboard's round trip with Japanese text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/window_system.h"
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

TEST(GtkBoxes, MessageBoxAnsweredByAKeyPress) {
    if (RunTestOnVirtualDisplay("GtkBoxes.MessageBoxAnsweredByAKeyPress", "QORVEL_GTK_BOX_CHILD")) AnswerBoxWithReturn();
}

// The window manager places the box and gives it the focus itself.
TEST(GtkBoxes, MessageBoxAnsweredByAKeyPressUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("GtkBoxes.MessageBoxAnsweredByAKeyPressUnderAWindowManager", "QORVEL_GTK_BOX_CHILD",
                                VirtualDesktop::kWindowManager))
        AnswerBoxWithReturn();
}

TEST(GtkBoxes, ClipboardRoundTripWithJapaneseText) {
    if (RunTestOnVirtualDisplay("GtkBoxes.ClipboardRoundTripWithJapaneseText", "QORVEL_CLIPBOARD_CHILD"))
        ClipboardRoundTrip();
}

}  // namespace
