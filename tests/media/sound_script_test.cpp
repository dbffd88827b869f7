// Sound objects driven by a compiled script that the engine runs in this
// process, with the host's sound output replaced by SDL's silent driver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/tree_roots.h"
#include "media/sound_engine.h"
#include "script/variables.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/engine_session.h"

namespace {

constexpr char kGame[] = R"(config width=320 height=240 shown=1 sounds=1,2 sound=1
variables highest=1100
global int $1000 playing = 0
global int $1001 kind = 0
global int $1002 root = 0
global int $1003 volume = 0
global int $1004 after = 1
global str $1005 name = ""
:SYSTEM_START
SetSound path="bgm" file="theme" play=1 volume=200
GetSoundInfo path="bgm" playing=1 out=$1000
GetSoundInfo path="bgm" kind=1 out=$1001
GetSoundInfo path=":ROOT" playing=1 out=$1002
GetSoundInfo path="bgm" file=1 out=$1005
SetSound path="bgm" volume=100
DeleteSound path="bgm"
GetSoundInfo path="bgm" playing=1 out=$1004
:IDLE
Wait frames=1
JumpToLabel label="IDLE"
)";

TEST(SoundScript, ScriptPlaysAndDeletesASound) {
    EngineSession session(kGame, "sound-script");
    session.Game().Write("theme.ogg", EncodeOgg(2, 44100, MakeSignal(2, 44100, 0.3f)));
    // The silent driver runs in real time like a sound card, without one.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ReportCapture reports;
    const int started = session.Start();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(started, 0);
    if (!gSoundEnabled.load()) GTEST_SKIP() << "SDL's silent audio driver is not available";
    EXPECT_EQ(session.RunFrames(2), 2);
    EXPECT_TRUE(reports.None()) << reports.Text();

    EXPECT_EQ(GetElementInt(1000, 0), 1);
    EXPECT_EQ(GetElementInt(1001, 0), 1);  // Ogg Vorbis
    EXPECT_EQ(GetElementInt(1002, 0), 1);  // "ROOT" plays its silent clip from the start
    EXPECT_STREQ(GetElementString(1005, 0), "theme.ogg");
    EXPECT_EQ(GetElementInt(1004, 0), 0);  // deleted: nothing of that name
    ASSERT_TRUE(gSoundTreeRoot);
    TreeNode* s0 = gSoundTreeRoot->firstChild;
    ASSERT_TRUE(s0);
    EXPECT_STREQ(s0->name, "S0");
    EXPECT_EQ(s0->firstChild, nullptr);
}

}  // namespace
