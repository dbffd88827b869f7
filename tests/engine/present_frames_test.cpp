// Frames of a running game on the null window backend: what the main window
// receives after its layers were set by a compiled script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/engine_windows.h"
#include "core/screen_geometry.h"
#include "graphics/layer_image.h"
#include "harness/image_files.h"
#include "platform/window_system.h"
#include "tests/support/engine_session.h"

namespace {

std::string Config(int shown) {
    return "config width=128 height=16 shown=" + std::to_string(shown) + " title=\"t\" sound=0\n";
}

PresentedFrame Shown() {
    PresentedFrame f;
    EXPECT_TRUE(GetPresentedFrame(gWindows[0]->window, &f));
    return f;
}
uint32_t At(const PresentedFrame& f, int x, int y) {
    uint32_t v;
    std::memcpy(&v, f.pixels.data() + (static_cast<size_t>(y) * f.width + x) * 4, 4);
    return v;
}

// A 2 x 1 picture: blue-green-red bytes 10 20 30 and 40 50 60.
void WritePicture(EngineSession& session) {
    session.Game().Write("pic.bmp", MakeBmp(2, 1, 24, {{10, 20, 30, 40, 50, 60}}));
}

TEST(PresentFrames, MainWindowShowsTheFirstComposedFrameAndLaterChanges) {
    EngineSession session(Config(1) + ":SYSTEM_START\n" + R"(
SetLayer path="pic" order=1 file="pic" x=1 y=1
Wait frames=2
SetLayer path="pic" x=5
Wait frames=100
)");
    WritePicture(session);
    ASSERT_EQ(session.Start(), 0);
    EXPECT_FALSE(IsPlatformWindowShown(gWindows[0]->window));
    session.RunFrames(1);
    EXPECT_TRUE(IsPlatformWindowShown(gWindows[0]->window));
    PresentedFrame f = Shown();
    ASSERT_EQ(f.presentCount, 1u);
    ASSERT_EQ(f.width, 128);
    ASSERT_EQ(f.height, 16);
    EXPECT_EQ(At(f, 1, 1) & 0xFFFFFF, 0x1E140Au);
    EXPECT_EQ(At(f, 2, 1) & 0xFFFFFF, 0x3C3228u);
    EXPECT_EQ(At(f, 0, 0), 0u);
    EXPECT_EQ(At(f, 5, 1), 0u);

    // Frames in which nothing changed present nothing.
    session.RunFrames(1);
    EXPECT_EQ(Shown().presentCount, 1u);

    session.RunFrames(3);
    f = Shown();
    EXPECT_EQ(f.presentCount, 2u);
    ASSERT_EQ(f.width, 128);
    EXPECT_EQ(At(f, 1, 1), 0u);
    EXPECT_EQ(At(f, 5, 1) & 0xFFFFFF, 0x1E140Au);
    EXPECT_EQ(At(f, 6, 1) & 0xFFFFFF, 0x3C3228u);

    // The desktop asks for the window to be drawn again: it is, at once.
    InjectHostEvent({HostEvent::kExposed, gWindows[0]->window});
    PumpWindowMessages();
    EXPECT_EQ(Shown().presentCount, 3u);
    EXPECT_EQ(Shown().pixels, f.pixels);
}

TEST(PresentFrames, MainWindowMarkedNotShownStaysHidden) {
    EngineSession session(Config(0) + ":SYSTEM_START\nSetLayer path=\"pic\" order=1 file=\"pic\"\nWait frames=100\n");
    WritePicture(session);
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(3);
    EXPECT_FALSE(IsPlatformWindowShown(gWindows[0]->window));
    EXPECT_EQ(Shown().presentCount, 0u);
}

// A larger game size in a normal window: the output grows, the screen layer
// keeps its size and is scaled into a ScaleBuffer that grew with the output.
TEST(PresentFrames, GameSizeChangeScalesIntoALargerBuffer) {
    EngineSession session(Config(1) + ":SYSTEM_START\n" + R"(
SetLayer path="pic" order=1 file="pic"
Wait frames=1
SetSystemSettings width=256 height=32
SetLayer path="pic" x=126 y=15
Wait frames=100
)");
    WritePicture(session);
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(3);
    EXPECT_EQ(gScreenGeometry.outputWidth, 256);
    EXPECT_GE(gScreenGeometry.scaleBuffer.size(), size_t{4} * 256 * 32 + 4 * 256 + 4);
    PresentedFrame f = Shown();
    EXPECT_EQ(f.presentCount, 2u);
    ASSERT_EQ(f.width, 256);
    ASSERT_EQ(f.height, 32);
    EXPECT_EQ(At(f, 0, 0), 0u);
    // The picture's right pixel lands in the bottom-right corner.
    EXPECT_EQ(At(f, 255, 31) & 0xFFFFFF, 0x3C3228u);
}

}  // namespace
