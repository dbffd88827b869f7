// The demo game through the real executable, the way a player runs it: under
// Xvfb, with SDL writing the sound output to a file. run_demo_capture.sh runs
// it and takes the pictures; these tests check what it left behind.
//
// The window must show what the compositor made of each moment: the
// reference pictures in tests/e2e/reference/ are the engine's own composed
// frames, written by the DemoFrames test (tests/engine) and looked over by eye.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/rgb_pictures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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

    // The demo ended itself through the end-of-program command.
    EXPECT_EQ(ReadText(out / "exit_code"), "0\n") << ReadText(out / "stderr.txt");

    // The three moments look like the reviewed pictures.
    for (int moment = 1; moment <= 3; ++moment) {
        const std::string name = "moment" + std::to_string(moment) + ".png";
        RgbPicture shot, reference;
        ASSERT_TRUE(ReadPngPicture(out / name, &shot)) << name;
        ASSERT_TRUE(ReadPngPicture(SourceDir() / "tests/e2e/reference" / name, &reference)) << name;
        const PictureDifference difference = ComparePictures(shot, reference);
        const bool close = difference.Close();
        if (!close) {
            const fs::path keep = BinaryDir() / "e2e-failures" / layout;
            fs::create_directories(keep);
            fs::copy_file(out / name, keep / name, fs::copy_options::overwrite_existing);
        }
        EXPECT_TRUE(close) << name << " (" << layout << "): " << difference.farPixelShare * 100
                           << "% of the pixels differ, mean channel difference "
                           << difference.meanChannelDifference << "; the picture is kept in "
                           << (BinaryDir() / "e2e-failures" / layout).string();
    }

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
