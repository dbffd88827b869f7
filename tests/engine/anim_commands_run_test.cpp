// The animation commands run from a compiled script: a frame decoded into a
// layer from a file in the game folder, the values read back, the file freed.
#include <gtest/gtest.h>

#include <string>

#include "graphics/anim_file.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tools/lib/anim_writer.h"

namespace {

// Every element of $1000 starts at -1, so a slot that no command writes reads back as -1. The
// tests' script lines follow the SYSTEM_START label.
const std::string kAnimConfig = "config width=128 height=64 shown=0 title=\"t\" sound=0\nint $1000[10] = -1\n:SYSTEM_START\n";

std::vector<uint8_t> TwoFrameFile() {
    std::vector<AnimFrameImage> frames;
    for (int f = 0; f < 2; ++f) {
        // Frame f is 6 + 4*f pixels wide and 5 high, so frame 0 is 6 wide and frame 1 is 10. The
        // layer's width then tells which frame was decoded into it.
        AnimFrameImage frame{6 + 4 * f, 5, {}};
        for (int i = 0; i < frame.width * frame.height; ++i) frame.bgra.insert(frame.bgra.end(), {40, 80, 120, 255});
        frames.push_back(frame);
    }
    AnimWriterOptions options;
    // The three info values differ and one is negative, so each read-back shows its slot: info2
    // gives 22 and info3 gives -33.
    options.info[0] = 11;
    options.info[1] = 22;
    options.info[2] = -33;
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(BuildAnimFile(frames, options, &file, &error)) << error;
    return file;
}

TEST(AnimCommandsRun, DecodeReadBackAndFree) {
    EngineSession session(kAnimConfig + R"(
SetLayer path="pic" order=1 file="none"
DecodeAnimFrame layer="pic" file="Anim/Walk.ANM" frame=1
GetLayerInfo path="pic" width=0 out=$1000[0]
GetAnimFileInfo out=$1000[1] frames=1
GetAnimFileInfo out=$1000[2] info3=1
GetAnimFileInfo out=$1000[3] frames=1 info2=1
FreeAnimFile
GetAnimFileInfo out=$1000[4] frames=1
GetAnimFileInfo out=$1000[5] info2=1
DecodeAnimFrame file="anim/walk.anm" frame=0
GetAnimFileInfo out=$1000[6] frames=1
GetLayerInfo path="pic" width=0 out=$1000[7]
GetAnimFileInfo out=$1000[8]
Wait frames=100
)");
    // The file is written in lower case while the script first asks for Anim/Walk.ANM, so the
    // expected values hold only if the name is matched regardless of case.
    session.Game().Write("anim/walk.anm", TwoFrameFile());
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested());
    // 10 is frame 1's width. With frames and info2 both asked, the result is 2. After FreeAnimFile
    // the count is 0, yet info2 still gives 22. The decode without a layer leaves the layer 10
    // wide. The last slot stays -1.
    const int64_t expected[] = {10, 2, -33, 2, 0, 22, 2, 10, -1};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(GetElementInt(1000, k), expected[k]) << k;
}

TEST(AnimCommandsRun, MissingLayerStopsBeforeLoading) {
    EngineSession session(kAnimConfig + R"(
DecodeAnimFrame layer="nothere" file="anim/walk.anm" frame=0
Wait frames=100
)");
    session.Game().Write("anim/walk.anm", TwoFrameFile());
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(1);
    EXPECT_TRUE(reports.Has(101250));
    // A frame count of 0 shows that the missing layer was reported before the file was read.
    EXPECT_EQ(gLoadedAnim.frameCount, 0);
}

}  // namespace
