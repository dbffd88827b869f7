// A layer tree built from every image format the engine reads, drawn with
// several blend modes and a mask: the real executable's window under Xvfb must
// show exactly the frame the engine composes and presents for the same game
// inside this process on the null window backend.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "engine/engine_windows.h"
#include "harness/image_files.h"
#include "platform/window_system.h"
#include "tests/support/engine_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/rgb_pictures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320, kHeight = 240;

// Every layer is set before the first frame and nothing moves afterwards, so
// any later frame is the picture to compare.
const char* const kGame = R"(config width=320 height=240 shown=1 images=1,2,3,4 title="QorvelLayerImages" sound=0
:SYSTEM_START
SetLayer path="bg" order=1 file="bg"
SetLayer path="photo" order=2 file="photo" x=10 y=10 blend=3
SetLayer path="tile" order=3 file="tile" x=150 y=20 blend=1
SetLayer path="sprite" order=4 file="sprite" x=40 y=120 blend=5
SetLayer path="glass" order=5 file="glass" x=200 y=150 blend=15
SetLayer path="wipe" order=6 file="wipe" visible=0
SetLayer path="veil" order=7 file="veil" x=100 y=100 mask="wipe" progress=128 vague=48
SetLayer path="veil2" order=8 file="veil" x=-20 y=180 blend=8 opacity=160
:idle
Wait frames=1
JumpToLabel label="idle"
)";

// The images, one file per format; PNG, GIF in palette forms with
// transparency and interlace.
void WriteImages(const fs::path& dir) {
    auto write = [&](const std::string& name, const ByteVec& bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };

    // Background: an opaque RGB gradient with a checker pattern.
    std::vector<ByteVec> bgRows;
    for (int y = 0; y < kHeight; ++y) {
        ByteVec row;
        for (int x = 0; x < kWidth; ++x) {
            const bool check = ((x / 16) + (y / 16)) % 2;
            row.push_back(static_cast<uint8_t>(x * 255 / (kWidth - 1)));
            row.push_back(static_cast<uint8_t>(y * 255 / (kHeight - 1)));
            row.push_back(static_cast<uint8_t>(check ? 200 : 60));
        }
        bgRows.push_back(row);
    }
    write("bg.png", MakePng({kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB}, bgRows));

    // JPEG: smooth colour bands (decoded the same way by both runs).
    const int pw = 160, ph = 120;
    ByteVec photo;
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            photo.push_back(static_cast<uint8_t>(128 + 100 * ((x / 20) % 2 ? 1 : -1) * (y % 40) / 40));
            photo.push_back(static_cast<uint8_t>(255 - x));
            photo.push_back(static_cast<uint8_t>(y * 2));
        }
    write("photo.jpg", MakeJpeg(pw, ph, 3, photo, 90));

    // BMP, 24 bits, rows bottom-up.
    const int tw = 120, th = 90;
    std::vector<ByteVec> tileRows;
    for (int fileRow = 0; fileRow < th; ++fileRow) {
        const int y = th - 1 - fileRow;
        ByteVec row;
        for (int x = 0; x < tw; ++x) {
            row.push_back(static_cast<uint8_t>(x * 2));        // B
            row.push_back(static_cast<uint8_t>((x ^ y) * 3));  // G
            row.push_back(static_cast<uint8_t>(y * 2));        // R
        }
        tileRows.push_back(row);
    }
    write("tile.bmp", MakeBmp(tw, th, 24, tileRows));

    // GIF: a palette ring on a transparent ground, interlaced.
    const int sw = 80, sh = 80;
    std::vector<uint32_t> palette = {0x000000};
    for (int i = 1; i < 16; ++i) palette.push_back(static_cast<uint32_t>((i * 16) << 16 | (255 - i * 12) << 8 | i * 9));
    std::vector<ByteVec> spriteRows(sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const int dx = x - 40, dy = y - 40, r2 = dx * dx + dy * dy;
            spriteRows[y].push_back(static_cast<uint8_t>(r2 < 1600 && r2 > 300 ? 1 + (x + y) % 15 : 0));
        }
    ByteVec interlaced;
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < sh; y += step) interlaced.insert(interlaced.end(), spriteRows[y].begin(), spriteRows[y].end());
    write("sprite.gif", GifBuilder(sw, sh, palette).Control(true, 0).Image(0, 0, sw, sh, interlaced, true, 4).Done());

    // PNG: 8-bit palette with partial transparency, interlaced.
    const uint32_t gw = 100, gh = 70;
    PngLayout glass{gw, gh, 8, PNG_COLOR_TYPE_PALETTE, true};
    for (int i = 0; i < 8; ++i) {
        glass.palette.push_back(png_color{static_cast<uint8_t>(30 * i), static_cast<uint8_t>(200 - 20 * i), 180});
        glass.transparency.push_back(static_cast<uint8_t>(i * 36));
    }
    std::vector<ByteVec> glassRows;
    for (uint32_t y = 0; y < gh; ++y) {
        ByteVec row;
        for (uint32_t x = 0; x < gw; ++x) row.push_back(static_cast<uint8_t>((x / 12 + y / 9) % 8));
        glassRows.push_back(row);
    }
    write("glass.png", MakePng(glass, glassRows));

    // The mask: an 8-bit grey BMP, dark at the left and bright at the right.
    const int vw = 120, vh = 90;
    std::vector<uint32_t> greys;
    for (uint32_t g = 0; g < 256; ++g) greys.push_back(g | g << 8 | g << 16);
    std::vector<ByteVec> wipeRows;
    for (int y = 0; y < vh; ++y) {
        ByteVec row;
        for (int x = 0; x < vw; ++x) row.push_back(static_cast<uint8_t>(std::min(255, x * 2 + (y % 30))));
        wipeRows.push_back(row);
    }
    write("wipe.bmp", MakeBmp(vw, vh, 8, wipeRows, greys));

    // The masked picture: a 24-bit BMP of the mask's size.
    std::vector<ByteVec> veilRows;
    for (int y = 0; y < vh; ++y) {
        ByteVec row;
        for (int x = 0; x < vw; ++x) {
            row.push_back(static_cast<uint8_t>(220));
            row.push_back(static_cast<uint8_t>(y * 2));
            row.push_back(static_cast<uint8_t>(40 + x));
        }
        veilRows.push_back(row);
    }
    write("veil.bmp", MakeBmp(vw, vh, 24, veilRows));
}

// The frame the null backend received, as RGB.
RgbPicture ComposedInProcess() {
    RgbPicture picture;
    EngineSession session(kGame, "layer-images");
    WriteImages(session.Game().dir);
    EXPECT_EQ(session.Start(), 0);
    if (!gWindows[0]) return picture;
    session.RunFrames(3);
    PresentedFrame frame;
    EXPECT_TRUE(GetPresentedFrame(gWindows[0]->window, &frame));
    EXPECT_GE(frame.presentCount, 1u);
    EXPECT_EQ(frame.destX, 0);
    EXPECT_EQ(frame.destY, 0);
    picture.width = frame.width;
    picture.height = frame.height;
    picture.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
    for (size_t i = 0; i < picture.rgb.size() / 3; ++i) {
        const uint8_t* p = frame.pixels.data() + i * 4;  // B, G, R, A
        picture.rgb[i * 3] = p[2];
        picture.rgb[i * 3 + 1] = p[1];
        picture.rgb[i * 3 + 2] = p[0];
    }
    return picture;
}

TEST(EndToEnd, LayerImagesInTheWindowAreTheFrameComposedInProcess) {
    const RgbPicture composed = ComposedInProcess();
    ASSERT_EQ(composed.width, kWidth);
    ASSERT_EQ(composed.height, kHeight);

    const fs::path out = MakeTempDir("layer-images");
    const fs::path game = out / "game";
    {
        std::ofstream source(out / "game.txt", std::ios::binary);
        source << kGame;
    }
    const std::string make = "bash '" + (SourceDir() / "tests/e2e/make_fixture_game.sh").string() + "' '" +
                             BinaryDir().string() + "' '" + (out / "game.txt").string() + "' '" + game.string() +
                             "' > '" + (out / "make.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << ReadText(out / "make.txt");
    WriteImages(game);

    const fs::path shotPath = out / "window.png";
    const std::string run = "bash '" + (SourceDir() / "tests/e2e/run_window_capture.sh").string() + "' '" +
                            game.string() + "' QorvelLayerImages '" + shotPath.string() + "' > '" +
                            (out / "driver.txt").string() + "' 2>&1";
    const int status = std::system(run.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77) GTEST_SKIP() << ReadText(out / "driver.txt");
    ASSERT_EQ(code, 0) << ReadText(out / "driver.txt") << "\ngame's standard error:\n"
                       << ReadText(game / "stderr.txt");

    RgbPicture shot;
    ASSERT_TRUE(ReadPngPicture(shotPath, &shot));
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    int largest = 0;
    size_t differing = 0, firstAt = 0;
    for (size_t i = 0; i < shot.rgb.size(); ++i) {
        const int d = std::abs(int(shot.rgb[i]) - int(composed.rgb[i]));
        if (d > 1 && differing++ == 0) firstAt = i / 3;
        largest = std::max(largest, d);
    }
    if (differing) {
        const fs::path keep = BinaryDir() / "e2e-failures" / "layer-images";
        fs::create_directories(keep);
        fs::copy_file(shotPath, keep / "window.png", fs::copy_options::overwrite_existing);
        WritePngPicture(keep / "composed.png", composed);
    }
    EXPECT_EQ(differing, 0u) << "channels off by more than 1: " << differing << ", largest difference " << largest
                             << ", first at pixel (" << firstAt % kWidth << ", " << firstAt / kWidth
                             << "); both pictures are kept in " << (BinaryDir() / "e2e-failures/layer-images").string();
    // Every image made it into the picture: the scene is far from flat.
    std::set<uint32_t> colours;
    for (size_t i = 0; i < composed.rgb.size(); i += 3)
        colours.insert(composed.rgb[i] << 16 | composed.rgb[i + 1] << 8 | composed.rgb[i + 2]);
    EXPECT_GT(colours.size(), 5000u);
}

}  // namespace
