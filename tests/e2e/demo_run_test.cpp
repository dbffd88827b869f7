// The demo game through the real executable, the way a player runs it: under
// Xvfb, with SDL writing the sound output to a file. run_demo_capture.sh runs
// it and takes the pictures; these tests check what it left behind.
//
// The window must show what the compositor made of each moment: the
// reference pictures in tests/e2e/reference/ are the engine's own composed
// frames, written by the DemoFrames test (tests/engine) and looked over by eye.
// The window shows the demo's menu bar above the picture, so its pictures are
// compared below the bar; the bar itself is compared at moment 1 with a
// picture of the whole window, taken from a run and looked over by eye.
// Besides the six moments: full screen and back, a resize that keeps the
// game's aspect, the menu bar's and the popup's choices arriving in the game,
// the lantern animation's picture exported to the save folder, and the
// movie's colour bars in the window and its tone in the recording.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "graphics/image_decoding.h"
#include "graphics/layer_image.h"
#include "tests/support/file_contents.h"
#include "tests/support/rgb_pictures.h"
#include "tests/support/test_paths.h"
#include "tools/lib/movie_writer.h"

namespace fs = std::filesystem;

namespace {

// The sound output as levels: the root mean square of both channels per
// 100 ms window.
std::vector<double> AudioLevels(const fs::path& path) {
    std::string bytes = ReadText(path);
    const size_t frameBytes = 4, windowFrames = 4410;
    std::vector<double> levels;
    for (size_t start = 0; start + windowFrames * frameBytes <= bytes.size(); start += windowFrames * frameBytes) {
        double sum = 0;
        for (size_t i = 0; i < windowFrames * 2; ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + start + i * 2);
            double s = static_cast<int16_t>(p[0] | p[1] << 8);
            sum += s * s;
        }
        levels.push_back(std::sqrt(sum / (windowFrames * 2)));
    }
    return levels;
}

double MeanLevel(const std::vector<double>& levels, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += levels.at(i);
    return sum / count;
}

// The amplitude of the `hz` component of one channel (0 left, 1 right) in
// each 100 ms window of the sound output (a single-bin Fourier sum).
std::vector<double> ToneAmplitudes(const fs::path& path, double hz, int channel) {
    const std::string bytes = ReadText(path);
    const size_t windowFrames = 4410;
    const double step = 2 * M_PI * hz / 44100;
    std::vector<double> amplitudes;
    for (size_t start = 0; (start + windowFrames) * 4 <= bytes.size(); start += windowFrames) {
        double re = 0, im = 0;
        for (size_t i = 0; i < windowFrames; ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + (start + i) * 4 + channel * 2);
            const double s = static_cast<int16_t>(p[0] | p[1] << 8);
            re += s * std::cos(step * i);
            im += s * std::sin(step * i);
        }
        amplitudes.push_back(2 * std::sqrt(re * re + im * im) / windowFrames);
    }
    return amplitudes;
}

// `picture` at another size, each pixel taken from the nearest source pixel:
// enough to lay a reference over a scaled window, where only what a reader
// would notice (a picture cut off, shifted or missing) must stand out.
RgbPicture ScaledNearest(const RgbPicture& picture, int width, int height) {
    RgbPicture out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = static_cast<int>((x + 0.5) * picture.width / width);
            const int sy = static_cast<int>((y + 0.5) * picture.height / height);
            for (int c = 0; c < 3; ++c)
                out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    picture.rgb[(static_cast<size_t>(sy) * picture.width + sx) * 3 + c];
        }
    return out;
}

// The menu bar's height above the picture in the demo's window.
constexpr int kBarHeight = 22;

// The part of a picture of the window below the menu bar: the game's picture.
RgbPicture BelowTheBar(const RgbPicture& window) {
    if (window.height <= kBarHeight) return window;
    RgbPicture picture;
    picture.width = window.width;
    picture.height = window.height - kBarHeight;
    picture.rgb.assign(window.rgb.begin() + static_cast<std::ptrdiff_t>(window.width) * kBarHeight * 3,
                       window.rgb.end());
    return picture;
}

// Where the demo shows its movie (320x240 at 160, 60) and the lantern's
// animation (96x96 at 272, 150) in the 640x480 window.
constexpr int kMovieX = 160, kMovieY = 60, kMovieWidth = 320, kMovieHeight = 240;
constexpr int kLanternX = 272, kLanternY = 150, kLanternSize = 96;

// `picture` with the movie's rectangle painted with its four colour bars.
RgbPicture WithMovieBars(RgbPicture picture) {
    for (int y = 0; y < kMovieHeight; ++y)
        for (int x = 0; x < kMovieWidth; ++x) {
            const MovieBarColour c = MovieBarColourAt(x, kMovieWidth);
            uint8_t* p = &picture.rgb[(static_cast<size_t>(kMovieY + y) * picture.width + kMovieX + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return picture;
}

// The share of the movie rectangle's pixels that are more than 24 away from
// the colour bar they belong to in some channel.
double ShareOffTheBars(const RgbPicture& picture) {
    if (picture.width != 640 || picture.height != 480) return 1.0;
    size_t off = 0;
    for (int y = 0; y < kMovieHeight; ++y)
        for (int x = 0; x < kMovieWidth; ++x) {
            const MovieBarColour c = MovieBarColourAt(x, kMovieWidth);
            const uint8_t* p = &picture.rgb[(static_cast<size_t>(kMovieY + y) * 640 + kMovieX + x) * 3];
            if (std::abs(p[0] - c.r) > 24 || std::abs(p[1] - c.g) > 24 || std::abs(p[2] - c.b) > 24) ++off;
        }
    return static_cast<double>(off) / (kMovieWidth * kMovieHeight);
}

// Compares a picture of the window the driver took (below the bar, or whole)
// with the expected one; a picture that does not match is kept in
// BUILD/e2e-failures/LAYOUT/ for a look.
void ExpectClose(const fs::path& shotPath, const RgbPicture& expected, const std::string& layout,
                 bool withTheBar = false) {
    const std::string name = shotPath.filename().string();
    RgbPicture shot;
    ASSERT_TRUE(ReadPngPicture(shotPath, &shot)) << name;
    const PictureDifference difference = ComparePictures(withTheBar ? shot : BelowTheBar(shot), expected);
    if (difference.Close()) return;
    const fs::path keep = BinaryDir() / "e2e-failures" / layout;
    fs::create_directories(keep);
    fs::copy_file(shotPath, keep / name, fs::copy_options::overwrite_existing);
    ADD_FAILURE() << name << " (" << layout << "): " << difference.farPixelShare * 100
                  << "% of the pixels differ, mean channel difference " << difference.meanChannelDifference
                  << "; the picture is kept in " << keep.string();
}

RgbPicture Reference(const std::string& name) {
    RgbPicture reference;
    EXPECT_TRUE(ReadPngPicture(SourceDir() / "tests/e2e/reference" / name, &reference)) << name;
    return reference;
}

uint32_t ReadU32(const std::string& bytes, size_t offset) {
    if (offset + 4 > bytes.size()) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Runs the demo in one layout and checks everything it left behind.
void RunDemoAndCheck(const std::string& layout) {
    const fs::path out = MakeTempDir("demo-" + layout);
    const std::string command = "bash '" + (SourceDir() / "tests/e2e/run_demo_capture.sh").string() + "' '" +
                                BinaryDir().string() + "' '" + out.string() + "' " + layout + " > '" +
                                (out / "driver.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77) GTEST_SKIP() << ReadText(out / "driver.txt");
    ASSERT_EQ(code, 0) << ReadText(out / "driver.txt") << "\ngame's standard error:\n"
                       << ReadText(out / "stderr.txt");

    // Every check below says what the game wrote to standard error when it fails.
    SCOPED_TRACE("game's standard error:\n" + ReadText(out / "stderr.txt"));

    // The demo ended itself through the end-of-program command.
    EXPECT_EQ(ReadText(out / "exit_code"), "0\n") << ReadText(out / "stderr.txt");

    // The six moments look like the reviewed pictures. At moment 6 the movie
    // is stopped over the scene: its colour bars cover its rectangle, which
    // the composed reference does not hold.
    for (int moment = 1; moment <= 6; ++moment) {
        const std::string name = "moment" + std::to_string(moment) + ".png";
        const RgbPicture reference = Reference(name);
        ExpectClose(out / name, moment == 6 ? WithMovieBars(reference) : reference, layout);
    }
    // The whole window at moment 1, the menu bar's captions included, and the
    // popup menu as it opened at moment 4: drawn in the desktop's UI face, so
    // compared only where that is the references'.
    if (ReadText(out / "font.txt") == "DejaVu Sans\n") {
        ExpectClose(out / "moment1.png", Reference("demo_window_bar.png"), layout, true);
        ExpectClose(out / "popup.png", Reference("demo_popup.png"), layout, true);
    }

    // The choices: the bar's "Full screen" (the driver saw the screen filled),
    // the bar's "Slow speed" and the popup's "Next page" (the driver saw the
    // page turn), each shown in the title as it arrived.
    EXPECT_EQ(ReadText(out / "menus.txt"),
              "QORVEL Demo - menu 11\nQORVEL Demo - menu 22\nQORVEL Demo - menu 31\n");

    // Full screen and back at moment 1: the whole 800x600 screen showed the
    // game's picture scaled to fill it, and the window then showed it as before.
    RgbPicture fullScreen;
    ASSERT_TRUE(ReadPngPicture(out / "fullscreen.png", &fullScreen));
    ASSERT_EQ(fullScreen.width, 800);
    ASSERT_EQ(fullScreen.height, 600);
    const PictureDifference scaled = ComparePictures(fullScreen, ScaledNearest(Reference("moment1.png"), 800, 600));
    EXPECT_LT(scaled.farPixelShare, 0.04) << "the full screen does not show moment 1 scaled to fill it";
    EXPECT_LT(scaled.meanChannelDifference, 4.0) << "the full screen does not show moment 1 scaled to fill it";
    ExpectClose(out / "windowed-again.png", Reference("moment1.png"), layout);

    // The resize at moment 2: 800x400 asked, the game's 4:3 kept, the picture
    // scaled into the corrected client below the bar (504x378), and the same
    // picture once sized back.
    EXPECT_EQ(ReadText(out / "resized.txt"), "800x400 504x400\n");
    RgbPicture resized;
    ASSERT_TRUE(ReadPngPicture(out / "resized.png", &resized));
    resized = BelowTheBar(resized);
    const PictureDifference smaller =
        ComparePictures(resized, ScaledNearest(Reference("moment2.png"), resized.width, resized.height));
    EXPECT_LT(smaller.farPixelShare, 0.04) << "the resized window does not show moment 2 scaled";
    EXPECT_LT(smaller.meanChannelDifference, 4.0) << "the resized window does not show moment 2 scaled";
    ExpectClose(out / "resized-back.png", Reference("moment2.png"), layout);

    // The movie while it played, and still over the scene once stopped: its
    // four colour bars at 1:1 (the coder blurs only their edges a little).
    RgbPicture playing, stopped;
    ASSERT_TRUE(ReadPngPicture(out / "movie.png", &playing));
    ASSERT_TRUE(ReadPngPicture(out / "moment6.png", &stopped));
    EXPECT_LT(ShareOffTheBars(BelowTheBar(playing)), 0.01) << "the movie's picture is not in the window";
    EXPECT_LT(ShareOffTheBars(BelowTheBar(stopped)), 0.01) << "the stopped movie's picture is not in the window";
    // Below the movie the window shows the scene of moment 6: the page before
    // the movie was cleared before it started (no layer is composed while a
    // movie plays, so a page cleared in the frame it starts stays on screen).
    const PictureDifference belowTheMovie =
        ComparePictures(PictureRows(BelowTheBar(playing), kMovieY + kMovieHeight, 480),
                        PictureRows(Reference("moment6.png"), kMovieY + kMovieHeight, 480));
    EXPECT_TRUE(belowTheMovie.Close()) << "the previous page is still on screen under the movie: "
                                       << belowTheMovie.farPixelShare * 100 << "% of the pixels differ";

    // The lantern's last frame: in the window at moment 5, and exported to
    // save/lantern.png, which decodes to the same opaque pixels.
    RgbPicture lanternMoment;
    ASSERT_TRUE(ReadPngPicture(out / "moment5.png", &lanternMoment));
    lanternMoment = BelowTheBar(lanternMoment);
    ASSERT_EQ(lanternMoment.width, 640);
    const std::string exported = ReadText(out / "game/save/lantern.png");
    LayerImage decoded;
    ASSERT_EQ(DecodePngBytes(std::span(reinterpret_cast<const uint8_t*>(exported.data()), exported.size()), &decoded,
                             "lantern.png"),
              0)
        << "save/lantern.png does not decode (" << exported.size() << " bytes)";
    ASSERT_EQ(decoded.width, kLanternSize);
    ASSERT_EQ(decoded.height, kLanternSize);
    int worst = 0, transparent = 0;
    for (int y = 0; y < kLanternSize; ++y)
        for (int x = 0; x < kLanternSize; ++x) {
            const uint8_t* e = decoded.pixels + (static_cast<size_t>(y) * kLanternSize + x) * 4;  // B, G, R, A
            const uint8_t* w = &lanternMoment.rgb[(static_cast<size_t>(kLanternY + y) * 640 + kLanternX + x) * 3];
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(w[c] - e[2 - c]));
            if (e[3] != 255) ++transparent;
        }
    FreePixelBuffer(decoded.pixels);
    EXPECT_EQ(worst, 0) << "the exported lantern differs from the one in the window";
    EXPECT_EQ(transparent, 0) << "the exported lantern is not opaque";

    // The music: it starts with a two-second fade-in and then plays on, so the
    // output rises over the first two seconds and is never silent after them.
    const std::vector<double> levels = AudioLevels(out / "audio.raw");
    size_t start = 0;
    while (start < levels.size() && levels[start] < 30) ++start;
    ASSERT_LT(start + 60, levels.size()) << "no music in the sound output (" << levels.size() << " windows)";
    const double early = MeanLevel(levels, start, 5);       // the first half second
    const double late = MeanLevel(levels, start + 15, 5);   // 1.5 s to 2 s in
    const double full = MeanLevel(levels, start + 25, 30);  // 2.5 s to 5.5 s in
    EXPECT_GT(late, early * 1.5) << "the fade-in does not rise: " << early << " then " << late;
    EXPECT_GT(full, 1000.0) << "the music is too quiet at full volume";
    for (size_t i = start + 25; i < start + 55; ++i) EXPECT_GT(levels[i], 200.0) << "silence at window " << i;

    // The movie's tone (440 Hz, amplitude 8000 on both channels, at full
    // volume): at least the two and a half seconds of windows at its level
    // (the movie plays three seconds to its end after moment 6 alone; the
    // music never holds that note that loud). The music goes on after the
    // last of it until the demo ends: the game went on once the movie was over.
    const std::vector<double> left = ToneAmplitudes(out / "audio.raw", 440, 0);
    const std::vector<double> right = ToneAmplitudes(out / "audio.raw", 440, 1);
    size_t toneWindows = 0, lastTone = 0;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::abs(left[i] - 8000) < 800 && std::abs(right[i] - 8000) < 800) ++toneWindows, lastTone = i;
    EXPECT_GE(toneWindows, 25u) << "the movie's tone is not in the sound output";
    // Under the movie the music is lowered to volume 64, 1/16 of its
    // amplitude, and nothing else plays (the advance sound plays once per
    // page). What the tone leaves of each window's level is the music; the
    // median over the tone's windows does not depend on when the movie's
    // sound started within a window.
    std::vector<double> underTone;
    for (size_t i = 0; i < left.size() && i < levels.size(); ++i)
        if (std::abs(left[i] - 8000) < 800 && std::abs(right[i] - 8000) < 800) {
            const double rest = levels[i] * levels[i] - (left[i] * left[i] + right[i] * right[i]) / 4;
            underTone.push_back(std::sqrt(std::max(rest, 0.0)));
        }
    if (!underTone.empty()) {
        std::nth_element(underTone.begin(), underTone.begin() + underTone.size() / 2, underTone.end());
        const double music = underTone[underTone.size() / 2];
        EXPECT_LT(music, full * 0.12) << "the music is not lowered under the movie: " << music << " of " << full;
        EXPECT_GT(music, full * 0.03) << "the music is silent under the movie: " << music << " of " << full;
    }
    size_t after = 0;
    for (size_t i = lastTone + 1; i < levels.size(); ++i) after += levels[i] > 500;
    EXPECT_GE(after, 10u) << "no music after the movie: the demo did not go on";

    // The save file holds the number the demo saved (item 1, a whole
    // variable) and the star's layer (item 2).
    const std::string save = ReadText(out / "game/save/demo.sd");
    ASSERT_GE(save.size(), 4112u) << "no save file";
    EXPECT_EQ(save.substr(0, 4), "QVSD");
    EXPECT_EQ(ReadU32(save, 4), 312u);
    EXPECT_EQ(ReadU32(save, 8), 2u);
    const uint32_t item1 = ReadU32(save, 16);
    ASSERT_GT(item1, 0u);
    EXPECT_EQ(ReadU32(save, item1), 1u);
    EXPECT_EQ(static_cast<uint8_t>(save.at(item1 + 4)), 0u);  // a variable
    const uint32_t stored = ReadU32(save, item1 + 8), raw = ReadU32(save, item1 + 12);
    ASSERT_LE(item1 + 16 + stored, save.size());
    std::vector<uint8_t> payload(raw);
    uLongf payloadSize = raw;
    ASSERT_EQ(uncompress(payload.data(), &payloadSize, reinterpret_cast<const Bytef*>(save.data() + item1 + 16),
                         stored),
              Z_OK);
    // Element form: type 1 (int64), no dimensions, 8 bytes, the value.
    ASSERT_EQ(payloadSize, 20u);
    std::string values(reinterpret_cast<const char*>(payload.data()), payloadSize);
    EXPECT_EQ(ReadU32(values, 0), 1u);
    EXPECT_EQ(ReadU32(values, 8), 8u);
    EXPECT_EQ(ReadU32(values, 12), 1234u);
    const uint32_t item2 = ReadU32(save, 20);
    ASSERT_GT(item2, 0u);
    EXPECT_EQ(static_cast<uint8_t>(save.at(item2 + 4)), 1u);  // a layer
}

}  // namespace

TEST(EndToEnd, DemoRunsFromItsPackToItsEnd) { RunDemoAndCheck("packed"); }

TEST(EndToEnd, DemoRunsLooseBesideTheCompilerStandInAndLooksTheSame) { RunDemoAndCheck("loose"); }
