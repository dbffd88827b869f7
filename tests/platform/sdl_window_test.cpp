// One real SDL window on a virtual X display, when Xvfb is installed: the
// test runs itself again on a display of its own and checks that the child succeeded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/test_paths.h"
#include "tests/support/virtual_display.h"
#include "platform/window_system.h"

namespace {

int gPaints = 0;

intptr_t CountingProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_PAINT) ++gPaints;
    return DefaultWindowProc(window, message, wParam, lParam);
}

void RunWindowChecksInsideDisplay() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    DesktopDisplayInfo desktop;
    ASSERT_TRUE(GetDesktopDisplayInfo(&desktop));
    EXPECT_GT(desktop.width, 0);
    EXPECT_EQ(desktop.bitsPerPixel, 32);

    WindowCreateInfo info;
    info.title = "\x83\x65\x83\x58\x83\x67";  // テスト
    info.x = 10;
    info.y = 10;
    info.clientWidth = 64;
    info.clientHeight = 48;
    info.proc = CountingProc;
    WindowHandle window = CreatePlatformWindow(info);
    ASSERT_NE(window, 0u);
    ShowPlatformWindow(window);
    std::vector<uint32_t> pixels(64 * 48, 0xFF336699);
    EXPECT_TRUE(PresentWindowFrame(window, {reinterpret_cast<const uint8_t*>(pixels.data()), 64, 48, 256}, 0, 0));
    for (int i = 0; i < 50; ++i) {
        PumpWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlatformWindowClientSize(window, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_TRUE(FillWindowBlack(window));
    DestroyPlatformWindow(window);
    EXPECT_FALSE(PlatformWindowExists(window));
    ShutdownWindowSystem();
}

// The window system's start changes the Compose table variable for SDL's own
// start only: the game and whatever it starts later see it as it was, set or
// not.
void RunComposeVariableChecksInsideDisplay() {
    setenv("XCOMPOSEFILE", "/home/player/.XCompose-of-the-player", 1);
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    ASSERT_NE(std::getenv("XCOMPOSEFILE"), nullptr);
    EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/home/player/.XCompose-of-the-player");
    ShutdownWindowSystem();

    unsetenv("XCOMPOSEFILE");
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    EXPECT_EQ(std::getenv("XCOMPOSEFILE"), nullptr);
    ShutdownWindowSystem();
}

TEST(SdlWindow, StartLeavesTheComposeTableVariableAsItWas) {
    if (RunTestOnVirtualDisplay("SdlWindow.StartLeavesTheComposeTableVariableAsItWas", "QORVEL_SDL_COMPOSE_CHILD"))
        RunComposeVariableChecksInsideDisplay();
}

TEST(SdlWindow, RealWindowUnderVirtualDisplay) {
    if (RunTestOnVirtualDisplay("SdlWindow.RealWindowUnderVirtualDisplay", "QORVEL_SDL_WINDOW_CHILD")) RunWindowChecksInsideDisplay();
}

TEST(SdlWindow, RealWindowUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("SdlWindow.RealWindowUnderAWindowManager", "QORVEL_SDL_WINDOW_CHILD",
                                VirtualDesktop::kWindowManager))
        RunWindowChecksInsideDisplay();
}

}  // namespace
