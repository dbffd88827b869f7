/*
 * Tests the layer image loader's fallback for an empty name and the routine that recolours fully
 * transparent pixels. A fake clock and a report recorder capture the loader's side effects, and
 * OnScopeExit puts the real clock back when the test ends.
 */
#include <gtest/gtest.h>

#include "engine/frame_loop.h"
#include "graphics/image_decoding.h"
#include "platform/clock.h"
#include "tests/graphics/layer_test_support.h"
#include "tests/support/restore_on_exit.h"

namespace {

TEST(ImageLoading, EmptyNameGivesOneTransparentPixelAndResetsTheClock) {
    StartFakeClock(5000);
    const OnScopeExit realClock(ResetClock);
    // Starting the reference at 1 shows that the load rewrote it with the fake clock's 5000.
    gFrameTimer.reference = 1;
    LayerImage image;
    image.width = 30;
    image.hasAlpha = 1;
    {
        ReportRecorder reports;
        ASSERT_EQ(LoadImageIntoLayer(&image, ""), 0);
        EXPECT_TRUE(reports.Codes().empty());
    }
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.hasAlpha, 0);
    // The 1 x 1 result comes with its own buffer, which is freed at the end of the test.
    uint32_t pixel;
    std::memcpy(&pixel, image.pixels, 4);
    EXPECT_EQ(pixel, kTransparentPixelColour);
    EXPECT_EQ(gFrameTimer.reference, 5000u);
    FreePixelBuffer(image.pixels);
}

TEST(ImageLoading, TransparentPixelsGetTheFixedColour) {
    LayerImage image;
    image.width = 3;
    image.height = 1;
    image.pixels = AllocPixelBuffer(nullptr, 3, 1, "x");
    // Only the first pixel has an alpha byte of 0. Alpha 1 and opaque black must come through
    // unchanged.
    const uint32_t in[3] = {0x00123456, 0x01123456, 0xFF000000};
    std::memcpy(image.pixels, in, 12);
    FillTransparentPixelColour(&image);
    uint32_t out[3];
    std::memcpy(out, image.pixels, 12);
    EXPECT_EQ(out[0], 0x00808080u);
    EXPECT_EQ(out[1], 0x01123456u);
    EXPECT_EQ(out[2], 0xFF000000u);
    FreePixelBuffer(image.pixels);
}

}  // namespace
