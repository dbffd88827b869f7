// The SDL input on a virtual X display, when Xvfb is installed: the test
// runs itself again on a display of its own and checks that the child succeeded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/host_input.h"
#include "platform/window_system.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_display.h"

namespace {

void PumpAWhile() {
    for (int i = 0; i < 20; ++i) {
        PumpWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RunInputChecksInsideDisplay() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    WindowCreateInfo info;
    info.title = "input";
    info.x = 40;
    info.y = 30;
    info.clientWidth = 64;
    info.clientHeight = 48;
    WindowHandle window = CreatePlatformWindow(info);
    ASSERT_NE(window, 0u);
    ShowPlatformWindow(window);
    PumpAWhile();

    // The cursor goes where it is put, in desktop and in client coordinates.
    SetHostCursorPosition(70, 50);
    PumpAWhile();
    int x = 0, y = 0;
    ASSERT_TRUE(GetHostCursorPosition(&x, &y));
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 50);
    int windowX = 0, windowY = 0;
    ASSERT_TRUE(GetPlatformWindowPosition(window, &windowX, &windowY));
    ASSERT_TRUE(ScreenToClientPosition(window, &x, &y));
    EXPECT_EQ(x, 70 - windowX);
    EXPECT_EQ(y, 50 - windowY);

    // Nothing is held on a virtual keyboard.
    uint8_t keys[256];
    ReadHostKeyStates(keys);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(keys[k], 0) << k;

    // Cursors: shapes the desktop lacks fall back to the arrow; a picture cursor
    // can be made, used and freed while in use.
    ShowHostCursor(false);
    ShowHostCursor(true);
    for (auto shape : {SystemCursorShape::kHand, SystemCursorShape::kHelp, SystemCursorShape::kArrow})
        SetHostSystemCursor(shape);
    std::vector<uint8_t> pixels(16 * 16 * 4, 0x80);
    HostCursor cursor = CreateHostColorCursor(pixels.data(), 16, 16, 64, 2, 3);
    ASSERT_NE(cursor, 0u);
    SetHostCursor(cursor);
    DestroyHostCursor(cursor);
    EXPECT_EQ(CreateHostColorCursor(pixels.data(), 16, 16, 8, 0, 0), 0u) << "rows shorter than the width";

    // No joystick on a virtual display; reading one that is not there fails.
    const int joysticks = OpenHostJoysticks();
    EXPECT_GE(joysticks, 0);
    HostJoystickState state;
    EXPECT_FALSE(ReadHostJoystick(joysticks, &state));
    CloseHostJoysticks();

    DestroyPlatformWindow(window);
    ShutdownWindowSystem();
}

TEST(SdlInput, CursorKeysAndJoysticksUnderVirtualDisplay) {
    if (RunTestOnVirtualDisplay("SdlInput.CursorKeysAndJoysticksUnderVirtualDisplay", "QORVEL_SDL_INPUT_CHILD")) RunInputChecksInsideDisplay();
}

}  // namespace
