// The SDL input on a virtual X display, when xvfb-run is installed: the test
// runs itself again under xvfb-run and checks that the child succeeded.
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

namespace {

void PumpAWhile() {
    for (int i = 0; i < 20; ++i) {
        PumpWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RunInsideDisplay() {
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
    if (std::getenv("QORVEL_SDL_INPUT_CHILD")) {
        RunInsideDisplay();
        return;
    }
    if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::filesystem::path log = MakeTempDir("sdl-input") / "child.log";
    // The X libraries keep allocations to the end of the process; leak checks
    // would blame them on the test.
    std::string command = "QORVEL_SDL_INPUT_CHILD=1 SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 "
                          "timeout 60 xvfb-run -a '" + std::string(self) +
                          "' --gtest_filter=SdlInput.CursorKeysAndJoysticksUnderVirtualDisplay > '" + log.string() +
                          "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
}

}  // namespace
