// The screen-saver switches, the preview picture and the system information.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "engine/screen_saver.h"
#include "core/system_information.h"

namespace {

// A switch may start with / or - in either case. No switch, /c, -C or /config gives the version
// box. /p followed by exactly one number previews into that parent window. /p alone, /p with two
// numbers and an unprefixed "c" fall back to running.
TEST(ScreenSaver, SwitchTable) {
    struct Case {
        std::vector<const char*> args;
        ScreenSaverAction action;
        uint64_t parent;
    };
    const Case cases[] = {
        {{"game"}, ScreenSaverAction::kVersionBox, 0},
        {{"game", "/c"}, ScreenSaverAction::kVersionBox, 0},
        {{"game", "-C"}, ScreenSaverAction::kVersionBox, 0},
        {{"game", "/config"}, ScreenSaverAction::kVersionBox, 0},
        {{"game", "/s"}, ScreenSaverAction::kRun, 0},
        {{"game", "/p"}, ScreenSaverAction::kRun, 0},
        {{"game", "/p", "1234"}, ScreenSaverAction::kPreview, 1234},
        {{"game", "-P", "77"}, ScreenSaverAction::kPreview, 77},
        {{"game", "/a", "1"}, ScreenSaverAction::kEnd, 0},
        {{"game", "/s", "1"}, ScreenSaverAction::kRun, 0},
        {{"game", "/p", "1", "2"}, ScreenSaverAction::kRun, 0},
        {{"game", "c"}, ScreenSaverAction::kRun, 0},
    };
    for (const Case& c : cases) {
        const ScreenSaverRequest r = ClassifyScreenSaverSwitches(static_cast<int>(c.args.size()), c.args.data());
        // The arg count and last argument identify the failing row.
        EXPECT_EQ(r.action, c.action) << c.args.size() << " " << c.args.back();
        EXPECT_EQ(r.parentWindow, c.parent) << c.args.back();
    }
}

// Builds a 54-byte header: "BM", pixel offset 54 at byte 10, info size 40 at 14, width and height
// at 18 and 22, one plane at 26 and 24 bits at 28, with every other byte zero. The rows are
// appended exactly as given, so the caller supplies any row padding.
std::vector<uint8_t> Bmp24(int32_t width, int32_t height, const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(width));
    put(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = 24;
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// A positive height means bottom-up, and the output is four bytes per pixel, top row first.
// pixels[0]=9 comes from file byte 12, the top row's first byte. pixels[3] is the fourth byte, set
// to 255. pixels[16]=1 is the first byte of the bottom row, which starts after 4 pixels times 4
// bytes.
TEST(ScreenSaver, PreviewBitmapDecodesBottomUpRows) {
    // 4 x 2: the file's first row is the picture's bottom row.
    std::vector<uint8_t> rows(4 * 3 * 2, 0);
    rows[0] = 1, rows[1] = 2, rows[2] = 3;     // bottom-left
    rows[12] = 9, rows[13] = 8, rows[14] = 7;  // top-left
    const std::vector<uint8_t> file = Bmp24(4, 2, rows);
    PreviewPicture p;
    ASSERT_TRUE(DecodePreviewBitmap(file.data(), file.size(), &p));
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.pixels[0], 9);
    EXPECT_EQ(p.pixels[3], 255);
    EXPECT_EQ(p.pixels[16], 1);

    // Refused inputs: one byte short of the last row, an 8-bit count, 20 bytes (too short for the
    // header) and a zero width.
    EXPECT_FALSE(DecodePreviewBitmap(file.data(), file.size() - 1, &p)) << "a row cut short";
    std::vector<uint8_t> eightBit = file;
    eightBit[28] = 8;
    EXPECT_FALSE(DecodePreviewBitmap(eightBit.data(), eightBit.size(), &p));
    EXPECT_FALSE(DecodePreviewBitmap(file.data(), 20, &p));
    const std::vector<uint8_t> empty = Bmp24(0, 2, {});
    EXPECT_FALSE(DecodePreviewBitmap(empty.data(), empty.size(), &p));
}

TEST(SystemInformation, VersionCodesAndFileVersions) {
    const struct {
        uint32_t build;
        uint8_t code;
    } builds[] = {{1998, 20}, {1381, 13}, {2600, 50}, {2250, 45}, {7600, 80}, {10240, 255}, {22631, 255},
                  {0x00010000u | 2600, 50}};
    for (const auto& b : builds) EXPECT_EQ(OsVersionCodeOfBuild(b.build), b.code) << b.build;
    EXPECT_TRUE(IsOsVersionRefused(13));
    EXPECT_FALSE(IsOsVersionRefused(20));
    EXPECT_FALSE(IsOsVersionRefused(GetOsVersionCode())) << "this system runs";

    // The four parts are packed as 16-bit fields from high to low, so 881 becomes 0x0371. The
    // comparison returns -1, 0 or 1.
    const uint64_t v = MakeFileVersion64(4, 8, 1, 881);
    EXPECT_EQ(v, 0x0004000800010371ull);
    EXPECT_EQ(CompareFileVersion64(v, MakeFileVersion64(4, 8, 1, 901)), -1);
    EXPECT_EQ(CompareFileVersion64(MakeFileVersion64(5, 1, 2258, 400), v), 1);
    EXPECT_EQ(CompareFileVersion64(v, v), 0);
}

TEST(SystemInformation, ProcessorAndUser) {
    const std::string brand = ReadCpuBrandString();
    // The brand string is at most 48 characters, with no leading or trailing space. Admin here
    // means an effective user id of 0.
    EXPECT_LE(brand.size(), 48u);
    if (!brand.empty()) {
        EXPECT_NE(brand.front(), ' ');
        EXPECT_NE(brand.back(), ' ');
    }
    EXPECT_EQ(IsUserAdmin(), geteuid() == 0);
}

}  // namespace
