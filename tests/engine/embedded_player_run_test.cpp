// The embedded player's slots 17 to 19 from compiled scripts, along the path
// of a control that could not be created: open with no frames, the script's
// value and rectangle kept, everything cleared by the close.
#include <gtest/gtest.h>

#include <string>

#include "media/embedded_player.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"

namespace {

TEST(EmbeddedPlayer, OpensWithoutAControlAndAnswersTheQueries) {
    ReportCapture reports;
    EngineSession session(R"(config width=320 height=240 shown=1 title="e" sound=0
int $1000[12] = -1
:SYSTEM_START
GetFlashMovieInfo frame=1 out=$1000[0]
OpenFlashMovie file="Anim/Intro.SWF" x+=4 value=4294967297 play=1
GetFlashMovieInfo playing=1 out=$1000[1]
GetFlashMovieInfo frames=1 out=$1000[2]
GetFlashMovieInfo value=1 out=$1000[3]
GetFlashMovieInfo width=1 out=$1000[4]
GetFlashMovieInfo x=1 frames=1 out=$1000[5]
GetFlashMovieInfo variable=1 out=$1000[6]
OpenFlashMovie value=9 play=1
GetFlashMovieInfo value=1 out=$1000[7]
CloseFlashMovie
CloseFlashMovie
GetFlashMovieInfo value=1 out=$1000[8]
GetFlashMovieInfo frame=1 out=$1000[9]
OpenFlashMovie file="nothere.swf"
:IDLE
Wait frames=1
JumpToLabel label="IDLE"
)");
    session.Game().Write("anim/intro.swf", std::string("FWS"));
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    const int64_t want[] = {0, 0, 0, 1, 320, 4, 0, 9, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(GetElementInt(1000, i), want[i]) << i;
    EXPECT_EQ(gEmbeddedPlayer.referenceCount, 0);
    EXPECT_TRUE(reports.Has(104060)) << reports.Text();
    EXPECT_TRUE(session.QuitRequested());
}

}  // namespace
