// The sound commands as the sound thread handles them, and the thread itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_state.h"
#include "core/error_report.h"
#include "core/tree_roots.h"
#include "media/sound_queue_handlers.h"
#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "media/sound_stream.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/sync.h"
#include "script/task_scheduler.h"
#include "tests/media/sound_fixtures.h"

namespace {

// Fixture for tests that drive one clip sound through the real command handlers. Reach puts the
// sound into a starting state by running the same commands a script would post, so each test
// starts from a state those handlers built.
class SoundCommands : public SoundTreeTest {
protected:
    // Brings the clip sound into `state` through the commands themselves.
    void Reach(TreeNode* node, int8_t state) {
        SoundSource* s = SoundSourceOf(node);
        // The states are reached in a chain, and each early return stops at the requested one:
        // idle needs nothing, loaded needs a load, and the playing states need a load and then a
        // play.
        if (state == kSoundIdle) return;
        // The load gives " " as the file name, so a later play that reloads after a release has a
        // name to load from.
        ASSERT_TRUE(Run(node, kSoundCmdLoad, 0, " "));
        if (state == kSoundLoaded) return;
        // A 1000 ms fade is used only to stop in the fading-in state; every other target plays
        // with a 0 ms fade, so the volume reaches its target in the next cycle.
        ASSERT_TRUE(Run(node, kSoundCmdPlay, state == kSoundFadingIn ? 1000 : 0));
        if (state == kSoundFadingIn) {
            for (int i = 0; i < 10; ++i) Cycle();  // far enough up that a fade-out has a slope
            return;
        }
        Cycle();  // the fade of 0 ms completes
        ASSERT_EQ(s->state, kSoundPlaying);
        if (state == kSoundPlaying) return;
        // A 10000 ms fade-out lasts far longer than any test's cycles, so the sound stays in the
        // fading-out state while the command under test runs.
        ASSERT_TRUE(Run(node, kSoundCmdFadeOut, 10000));
    }
};

TEST_F(SoundCommands, EachCommandInEachState) {
    // One row is one command posted in one state. The row gives the state it must end in and
    // whether the command is marked done in the cycle that handles it, or only in the cycle after.
    struct Case {
        uint8_t code;
        int8_t from;
        int8_t to;
        bool doneInFirstCycle;
    };
    const Case cases[] = {
        {kSoundCmdLoad, kSoundIdle, kSoundLoaded, true},
        {kSoundCmdLoad, kSoundLoaded, kSoundLoaded, false},  // released, then loaded next cycle
        {kSoundCmdLoad, kSoundFadingIn, kSoundLoaded, false},
        {kSoundCmdLoad, kSoundPlaying, kSoundLoaded, false},
        {kSoundCmdLoad, kSoundFadingOut, kSoundLoaded, false},
        {kSoundCmdPlay, kSoundIdle, kSoundFadingIn, true},   // reloads from the file name
        {kSoundCmdPlay, kSoundLoaded, kSoundFadingIn, true},
        {kSoundCmdPlay, kSoundFadingIn, kSoundFadingIn, true},
        {kSoundCmdPlay, kSoundPlaying, kSoundPlaying, true},  // a new fade, already at its target
        {kSoundCmdPlay, kSoundFadingOut, kSoundFadingIn, false},  // released, reloaded next cycle
        {kSoundCmdFadeOut, kSoundIdle, kSoundIdle, true},
        {kSoundCmdFadeOut, kSoundLoaded, kSoundLoaded, true},
        {kSoundCmdFadeOut, kSoundFadingIn, kSoundFadingOut, true},
        {kSoundCmdFadeOut, kSoundPlaying, kSoundFadingOut, true},
        {kSoundCmdFadeOut, kSoundFadingOut, kSoundFadingOut, true},
        {kSoundCmdStopAndRelease, kSoundIdle, kSoundIdle, true},
        {kSoundCmdStopAndRelease, kSoundLoaded, kSoundIdle, true},
        {kSoundCmdStopAndRelease, kSoundPlaying, kSoundIdle, true},
        {kSoundCmdStopAndRelease, kSoundFadingOut, kSoundIdle, true},
        {kSoundCmdExists, kSoundPlaying, kSoundPlaying, true},
        {kSoundCmdSetTargetVolume, kSoundIdle, kSoundIdle, true},
    };
    // At 20 ms a cycle, a 10000 ms fade takes 500 cycles, so within the two cycles a case runs
    // every state change comes from the command itself.
    const int32_t fadeParameter = 10000;  // long fades, so no state moves on by itself
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " in state " << int(c.from));
        TreeNode* node = MakeClipSound();
        SoundSource* s = SoundSourceOf(node);
        Reach(node, c.from);
        ASSERT_EQ(s->state, c.from);
        const int entry = PostSoundCommand(node, c.code, fadeParameter, " ");
        Cycle();
        EXPECT_EQ(gSoundCommandQueue.done[entry].load() == kSoundCommandDone, c.doneInFirstCycle);
        // A command not done in its first cycle has only released the sound in that cycle, so the
        // state is idle. The next cycle finishes it, for example by loading again or by reloading
        // and fading in.
        if (!c.doneInFirstCycle) {
            EXPECT_EQ(s->state, kSoundIdle);
            Cycle();
            EXPECT_EQ(gSoundCommandQueue.done[entry].load(), kSoundCommandDone);
        }
        EXPECT_EQ(s->state, c.to);
        // A buffer must exist exactly when the final state is not idle, so a release and a reload
        // must leave no buffer behind and must not lose one.
        EXPECT_EQ(s->buffer != nullptr, c.to != kSoundIdle);
        // Tearing down and setting up again gives each case a fresh tree and queue, because the
        // cases share a single test body.
        TearDown();
        SetUp();
    }
}

TEST_F(SoundCommands, FadeInReachesTheTargetOverItsTime) {
    struct Case {
        int32_t fadeMs;
        // The counts are the fade time divided by 20 ms, plus two for the non-zero fades: 1000 ms
        // gives 50+2=52 and 200 ms gives 10+2=12. A 0 ms fade takes one cycle.
        int cyclesToTarget;  // of 20 ms
    };
    for (const Case& c : {Case{1000, 52}, Case{0, 1}, Case{200, 12}}) {
        SCOPED_TRACE(c.fadeMs);
        TreeNode* node = MakeClipSound();
        SoundSource* s = SoundSourceOf(node);
        ASSERT_TRUE(Run(node, kSoundCmdLoad, 0, " "));
        const int entry = PostSoundCommand(node, kSoundCmdPlay, c.fadeMs, nullptr);
        int cycles = 0;
        int32_t halfway = -1;
        // The limit of 200 cycles ends the loop if the sound never reaches the playing state; the
        // count check below then fails instead of the test hanging.
        while (s->state != kSoundPlaying && cycles < 200) {
            Cycle();
            ++cycles;
            // The volume is sampled at the middle cycle, which is cycle 26 for the 1000 ms fade. A
            // linear fade from 0 to 256 should stand near 128 there.
            if (cycles == c.cyclesToTarget / 2) halfway = s->volume;
        }
        EXPECT_EQ(gSoundCommandQueue.done[entry].load(), kSoundCommandDone);
        EXPECT_EQ(cycles, c.cyclesToTarget);
        EXPECT_EQ(s->volume, 256);
        if (c.fadeMs == 1000) {
            EXPECT_NEAR(halfway, 128, 8);
        }
        TearDown();
        SetUp();
    }
}

// A play is heard from the sound's first sample in the device period after the
// cycle that handled it: without a fade-in at the full level, with one from
// silence; a fade-out of no time ends the sound in that same cycle.
TEST_F(SoundCommands, APlayStartsWithTheFirstSampleInTheNextDevicePeriod) {
    // A ramp of 2*44100 samples is one second of 16-bit stereo at 44100 Hz. Each sample differs
    // from its neighbours, so any sample that is skipped or repeated shows in the output.
    const std::vector<int16_t> ramp = Ramp16(2 * 44100);
    for (const int32_t fadeMs : {0, 1000}) {
        SCOPED_TRACE(fadeMs);
        TreeNode* node = Make("voice", kNodeLeaf);
        SoundSource* s = SoundSourceOf(node);
        ASSERT_EQ(harness_.Open(*s, kSoundKindWave, MakeWav(2, 16, 44100, Pcm16(ramp))), 0);
        // The state is set directly after opening through the harness, so the load command is
        // bypassed and the play finds the sound already loaded.
        s->state = kSoundLoaded;
        const int entry = PostSoundCommand(node, kSoundCmdPlay, fadeMs, nullptr);
        Cycle();  // the period before the command is handled, then the cycle that handles it
        ASSERT_EQ(gSoundCommandQueue.done[entry].load(), kSoundCommandDone);
        // The cycle after the one that handled the play renders the first period in which the
        // sound is heard.
        const std::vector<int16_t> first = Cycle();
        if (fadeMs == 0) {
            EXPECT_EQ(s->state, kSoundPlaying);
            for (size_t i = 0; i < 16; ++i) ASSERT_EQ(first[i], ramp[i]) << "sample " << i;
            // One 20 ms period at 44100 Hz is 882 frames, which is 2*882 samples in stereo. The
            // next period must therefore start at ramp[2*882].
            EXPECT_EQ(Cycle()[0], ramp[2 * 882]) << "and it plays on without a gap";
            const int stop = PostSoundCommand(node, kSoundCmdFadeOut, 0, nullptr);
            Cycle();
            EXPECT_EQ(gSoundCommandQueue.done[stop].load(), kSoundCommandDone);
            EXPECT_EQ(s->state, kSoundIdle) << "a fade-out of no time ends in the cycle that handles it";
        } else {
            EXPECT_EQ(first[0], 0) << "a fade-in starts from silence";
            uint32_t play = 0, write = 0;
            ASSERT_TRUE(GetAudioBufferPosition(s->buffer.get(), &play, &write));
            // The play cursor is in bytes. After one period it stands at 882 frames times 4 bytes
            // per frame (two 16-bit channels), which shows the fade-in also began at the first
            // sample.
            EXPECT_EQ(play, 882u * 4) << "from the first sample on";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SoundCommands, TargetThenPlayMovesAPlayingSoundGradually) {
    TreeNode* node = MakeClipSound();
    SoundSource* s = SoundSourceOf(node);
    Reach(node, kSoundPlaying);
    ASSERT_EQ(s->volume, 256);
    // Setting the target volume only stores it; the audible volume changes once a play starts a
    // fade toward that target.
    ASSERT_TRUE(Run(node, kSoundCmdSetTargetVolume, 128));
    EXPECT_EQ(s->volume, 256);  // nothing heard until a play
    ASSERT_TRUE(Run(node, kSoundCmdPlay, 500));
    // The 500 ms fade lasts 25 cycles. After 12 cycles the volume must be between the old level
    // and the new one, and after 26 cycles it must have reached 128.
    for (int i = 0; i < 12; ++i) Cycle();
    EXPECT_GT(s->volume, 128);
    EXPECT_LT(s->volume, 256);
    for (int i = 0; i < 14; ++i) Cycle();
    EXPECT_EQ(s->volume, 128);
    EXPECT_EQ(s->state, kSoundPlaying);
}

TEST_F(SoundCommands, PlayDuringAFadeOutReloadsAndFadesBackIn) {
    TreeNode* node = MakeClipSound();
    SoundSource* s = SoundSourceOf(node);
    Reach(node, kSoundPlaying);
    ASSERT_TRUE(Run(node, kSoundCmdSetVolume, 200));
    ASSERT_TRUE(Run(node, kSoundCmdFadeOut, 2000));
    // The 25 cycles are 500 ms of the 2000 ms fade-out, so the sound is still fading and quieter
    // than 200.
    for (int i = 0; i < 25; ++i) Cycle();
    EXPECT_EQ(s->state, kSoundFadingOut);
    EXPECT_LT(s->volume, 200);
    ASSERT_TRUE(Run(node, kSoundCmdPlay, 100));
    EXPECT_EQ(s->state, kSoundFadingIn);
    EXPECT_EQ(s->targetVolume, 200);  // the volume the fade-out began with
    for (int i = 0; i < 10; ++i) Cycle();
    EXPECT_EQ(s->state, kSoundPlaying);
    EXPECT_EQ(s->volume, 200);
}

TEST_F(SoundCommands, CompletedFadeOutLeavesFullVolumesBehind) {
    TreeNode* node = MakeClipSound();
    SoundSource* s = SoundSourceOf(node);
    Reach(node, kSoundPlaying);
    ASSERT_TRUE(Run(node, kSoundCmdSetVolume, 100));
    ASSERT_TRUE(Run(node, kSoundCmdFadeOut, 100));
    // The 8 cycles are 160 ms, which is more than the 100 ms fade-out, so the fade completes and
    // the sound is released.
    for (int i = 0; i < 8; ++i) Cycle();
    EXPECT_EQ(s->state, kSoundIdle);
    EXPECT_FALSE(s->buffer);
    // Once the fade-out completes, all three volume fields are back at 256, so the values lowered
    // by the earlier set-volume and by the fade do not carry over.
    EXPECT_EQ(s->volume, 256);
    EXPECT_EQ(s->targetVolume, 256);
    EXPECT_EQ(s->previousTargetVolume, 256);
    EXPECT_STREQ(s->fileName, " ");  // a fade-out keeps the name: a later play reloads
}

TEST_F(SoundCommands, RepeatedPlaysAndVolumeRefreshesKeepAFadeGoing) {
    struct Case {
        const char* what;
        uint8_t code;
        bool volumeIsCurrent;
    };
    for (const Case& c : {Case{"a second play", kSoundCmdPlay, false},
                          Case{"the current volume sent again", kSoundCmdSetVolume, true}}) {
        SCOPED_TRACE(c.what);
        TreeNode* node = MakeClipSound();
        SoundSource* s = SoundSourceOf(node);
        ASSERT_TRUE(Run(node, kSoundCmdLoad, 0, " "));
        ASSERT_TRUE(Run(node, kSoundCmdPlay, 1000));
        // The 25 cycles are half of the 1000 ms fade-in, so the command below arrives in the
        // middle of the fade.
        for (int i = 0; i < 25; ++i) Cycle();
        ASSERT_EQ(s->state, kSoundFadingIn);
        // One case posts a second 1000 ms play; the other posts a set-volume with the exact volume
        // the fade has reached. In both cases the 60 cycles that follow must still finish at 256.
        ASSERT_TRUE(Run(node, c.code, c.volumeIsCurrent ? s->volume : 1000));
        for (int i = 0; i < 60; ++i) Cycle();
        EXPECT_EQ(s->state, kSoundPlaying);
        EXPECT_EQ(s->volume, 256);
        TearDown();
        SetUp();
    }
    // A fade-out started during a fade-in falls from where the volume stands.
    TreeNode* node = MakeClipSound();
    SoundSource* s = SoundSourceOf(node);
    ASSERT_TRUE(Run(node, kSoundCmdLoad, 0, " "));
    ASSERT_TRUE(Run(node, kSoundCmdPlay, 1000));
    for (int i = 0; i < 25; ++i) Cycle();
    const int32_t reached = s->volume;
    ASSERT_TRUE(Run(node, kSoundCmdFadeOut, 1000));
    // The fade-out starts from the current volume, not from the target of 256. The volume may not
    // rise, and it stays above half of where the fade-in had reached.
    EXPECT_LE(s->volume, reached);
    EXPECT_GT(s->volume, reached / 2);
    EXPECT_EQ(s->state, kSoundFadingOut);
}

TEST_F(SoundCommands, StopClearsTheNameSoAPlayDoesNothing) {
    TreeNode* node = MakeClipSound();
    SoundSource* s = SoundSourceOf(node);
    Reach(node, kSoundPlaying);
    ASSERT_TRUE(Run(node, kSoundCmdStopAndRelease));
    // Stop-and-release empties the file name, so the play that follows has nothing to reload and
    // the sound stays idle until a new load supplies a name.
    EXPECT_EQ(s->fileName[0], 0);
    ASSERT_TRUE(Run(node, kSoundCmdPlay));
    EXPECT_EQ(s->state, kSoundIdle);
    ASSERT_TRUE(Run(node, kSoundCmdLoad, 0, " "));
    ASSERT_TRUE(Run(node, kSoundCmdPlay));
    EXPECT_EQ(s->state, kSoundPlaying) << "a play without a fade is at its volume at once";
}

TEST_F(SoundCommands, PositionsAreHeldWithinTheLength) {
    TreeNode* node = MakeClipSound();
    SoundSource* s = SoundSourceOf(node);
    // A position command sent to an idle sound is ignored, because there is no loaded length to
    // check it against.
    ASSERT_TRUE(Run(node, kSoundCmdSetStartPosition, 5));  // idle: ignored
    EXPECT_EQ(s->startPosition, 0);
    Reach(node, kSoundLoaded);
    ASSERT_EQ(s->length, 10);
    struct Case {
        uint8_t code;
        int32_t parameter;
        // This is a pointer to the SoundSource field that the case's command should change, so one
        // loop can check a different field for each row.
        int32_t SoundSource::*field;
        int32_t stored;
    };
    // The cases use a length of 10. A start of 10 falls back to 0 and an end of 11 is clamped to
    // 10. A loop-back of 99 becomes 0, while a negative start of -500 is kept as it is.
    const Case cases[] = {
        {kSoundCmdSetStartPosition, 5, &SoundSource::startPosition, 5},
        {kSoundCmdSetStartPosition, 10, &SoundSource::startPosition, 0},
        {kSoundCmdSetStartPosition, -500, &SoundSource::startPosition, -500},
        {kSoundCmdSetEndPosition, 7, &SoundSource::endPosition, 7},
        {kSoundCmdSetEndPosition, 11, &SoundSource::endPosition, 10},
        {kSoundCmdSetLoopBackPosition, 9, &SoundSource::loopBackPosition, 9},
        {kSoundCmdSetLoopBackPosition, 99, &SoundSource::loopBackPosition, 0},
        {kSoundCmdSetLoopCount, 3, &SoundSource::decodeLoopCount, 3},
        {kSoundCmdSetPan, 0, &SoundSource::pan, 0},
        {kSoundCmdSetFrequency, 512, &SoundSource::frequencyFactor, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " with " << c.parameter);
        ASSERT_TRUE(Run(node, c.code, c.parameter));
        EXPECT_EQ(s->*c.field, c.stored);
    }
}

TEST_F(SoundCommands, ReplayAfterTheLastLoopPlaysOnceMoreAndEnds) {
    TreeNode* node = MakeClipSound();
    SoundSource* s = SoundSourceOf(node);
    ASSERT_TRUE(Run(node, kSoundCmdLoad, 0, " "));
    // The loop count is written straight into the source, as the frame thread would do, before the
    // same count is also sent as a command.
    s->loopCount = 2;  // as the frame thread stores it
    ASSERT_TRUE(Run(node, kSoundCmdSetLoopCount, 2));
    ASSERT_TRUE(Run(node, kSoundCmdPlay));
    for (int i = 0; i < 5 && s->state != kSoundIdle; ++i) Cycle();
    ASSERT_EQ(s->state, kSoundIdle);
    // Playing out both loops leaves the loop count at 0. The replay below has no count to consume
    // and must still stop after one pass.
    EXPECT_EQ(s->loopCount, 0);

    ASSERT_TRUE(Run(node, kSoundCmdPlay));  // no new loop count
    EXPECT_EQ(s->state, kSoundPlaying);
    for (int i = 0; i < 5 && s->state != kSoundIdle; ++i) Cycle();
    EXPECT_EQ(s->state, kSoundIdle);  // it ends instead of playing silence for ever
}

TEST_F(SoundCommands, PauseCommandGivesUpAndRebuildsTheBuffer) {
    TreeNode* folder = Make("group", kNodeFolder);
    TreeNode* node = Make("group/clip", kNodeLeaf, kRootSoundOrderKey);
    (void)folder;
    // The name and kind are set directly because this node is created without the clip helper. The
    // load inside Reach still supplies its own name.
    std::strcpy(SoundSourceOf(node)->fileName, " ");
    SoundSourceOf(node)->kind = kSoundKindWave;
    Reach(node, kSoundPlaying);
    // Pausing the folder gives up the buffers of the sounds below it, while the child keeps its
    // playing state so that a resume can rebuild its buffer.
    ASSERT_TRUE(Run(folder, kSoundCmdSetPaused, 1));
    EXPECT_FALSE(SoundSourceOf(node)->buffer);
    EXPECT_EQ(SoundSourceOf(folder)->paused, 1);
    for (int i = 0; i < 3; ++i) Cycle();
    ASSERT_TRUE(Run(folder, kSoundCmdSetPaused, 0));
    EXPECT_TRUE(SoundSourceOf(node)->buffer);
    EXPECT_EQ(SoundSourceOf(node)->state, kSoundPlaying);
}

TEST_F(SoundCommands, ASoundStartedWhileAllArePausedWaitsForTheResume) {
    TreeNode* node = MakeClipSound();
    SoundSource* s = SoundSourceOf(node);
    // With the engine paused, every cycle pauses every sound, so the play below leaves the sound
    // fading in with no buffer and with a pause time recorded.
    gPauseState.paused = 1;  // the engine is paused: every cycle pauses every sound
    ASSERT_TRUE(Run(node, kSoundCmdLoad, 0, " "));
    ASSERT_TRUE(Run(node, kSoundCmdPlay, 0));
    EXPECT_EQ(gSoundsPaused.load(), 1);
    EXPECT_EQ(s->state, kSoundFadingIn);
    EXPECT_FALSE(s->buffer);
    EXPECT_NE(s->pauseTime, 0u);
    gPauseState.paused = 0;
    // The first cycle after the engine pause is lifted rebuilds the buffer; a few more cycles let
    // the 0 ms fade finish.
    Cycle();
    EXPECT_TRUE(s->buffer);
    for (int i = 0; i < 3; ++i) Cycle();
    EXPECT_EQ(s->state, kSoundPlaying);
}

TEST_F(SoundCommands, FadeRates) {
    // The expected rates are the volume change times 1024 divided by the milliseconds:
    // 256*1024/1000 rounds down to 262. A 0 ms fade gives change times 1024, 1*1024/2000 rounds
    // down to 0, and an overflowing result is clamped to INT32_MAX.
    EXPECT_EQ(FadeRateFor(256, 1000), 262);
    EXPECT_EQ(FadeRateFor(-256, 1000), -262);
    EXPECT_EQ(FadeRateFor(128, 0), 128 * 1024);
    EXPECT_EQ(FadeRateFor(1, 2000), 0);
    EXPECT_EQ(FadeRateFor(int64_t{1} << 40, 1), INT32_MAX);
}

// ---------------------------------------------------------------------------
// The thread.

// The message boxes shown, as "caption|text".
std::vector<std::string> ShownBoxes() {
    // Only message boxes are collected, because the tests compare captions and texts and other
    // kinds of dialog are ignored.
    std::vector<std::string> boxes;
    for (const DialogRecord& r : RecordedDialogs()) {
        if (r.kind == DialogRecord::kMessageBox) boxes.push_back(r.caption + "|" + r.text);
    }
    return boxes;
}

class SoundThread : public SoundTreeTest {
protected:
    void SetUp() override {
        SoundTreeTest::SetUp();
        // The thread waits in real time between cycles, so the clock is reset rather than left
        // frozen at a fake time.
        ResetClock();  // the thread sleeps for real
        ClearRecordedDialogs();
    }
    void TearDown() override {
        // The quit flag is set before the thread is stopped, because otherwise the thread would
        // keep cycling. The status is then set back to -1, the same value the queue tests leave
        // behind.
        gQuitRequested = 1;
        StopSoundThread();
        gSoundThreadStatus = -1;
        SoundTreeTest::TearDown();
    }
};

TEST_F(SoundThread, HandlesPostedCommandsAndEndsOnQuit) {
    TreeNode* node = Make("clip", kNodeLeaf, kRootSoundOrderKey);
    SoundSourceOf(node)->kind = kSoundKindWave;
    StartSoundThread();
    EXPECT_EQ(gSoundThreadStatus.load(), 0);
    // A wait returns 1 when the thread has handled the command.
    EXPECT_EQ(WaitForSoundCommand(PostSoundCommand(node, kSoundCmdLoad, 0, " ")), 1);
    EXPECT_EQ(WaitForSoundCommand(PostSoundCommand(node, kSoundCmdPlay, 0, nullptr)), 1);
    EXPECT_TRUE(IsPlayingState(SoundSourceOf(node)->state));
    gQuitRequested = 1;
    StopSoundThread();
    EXPECT_EQ(gSoundThreadStatus.load(), 1);
    // On quit, the thread sets every sound to idle and releases its buffer before it ends.
    EXPECT_EQ(SoundSourceOf(node)->state, kSoundIdle);  // silenced on the way out
    EXPECT_FALSE(SoundSourceOf(node)->buffer);           // and released
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(SoundThread, AnErrorShowsOneBoxEndsTheRunAndReleasesWaiters) {
    TreeNode* node = Make("missing", kNodeLeaf);
    SoundSourceOf(node)->kind = kSoundKindOgg;
    TreeNode* other = Make("other", kNodeLeaf);
    StartSoundThread();
    // The load of a missing OGG file fails. The existence check posted right behind it is never
    // handled, so its wait must also end with 0.
    const int load = PostSoundCommand(node, kSoundCmdLoad, 0, "no such file.ogg");
    const int behind = PostSoundCommand(other, kSoundCmdExists, 0, nullptr);
    EXPECT_EQ(WaitForSoundCommand(load), 0);
    EXPECT_EQ(WaitForSoundCommand(behind), 0);
    StopSoundThread();
    // The error ends the run by setting the quit flag, without any help from the test.
    EXPECT_EQ(gQuitRequested.load(), 1);
    const std::vector<std::string> boxes = ShownBoxes();
    // Two commands were waiting, but the one failure shows exactly one box.
    ASSERT_EQ(boxes.size(), 1u);
    // DEBUG Message|エラー番号：1020\n\nファイルが開けませんでした。
    EXPECT_EQ(boxes[0], "DEBUG Message|\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F1020\n\n"
                         "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B");
}

TEST(SoundThreadErrors, EachCodeHasItsMessage) {
    struct Case {
        int code;
        const char* tail;  // the end of the text after the number
    };
    const Case cases[] = {
        {-310, "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B"},  // がありませんでした。
        {-1010, "\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B"},
        {-440, "\x8D\xC4\x90\xB6\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B"},  // 再生エラーです。
        {-90002, "\x83" "f\x83R\x81[\x83h\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B"},  // デコードエラーです。
        {-10200, "\x94\xF1\x8F\xED\x82\xC9\x8F\x95\x82\xA9\x82\xE8\x82\xDC\x82\xB7\x81" "B"},  // 非常に助かります。
    };
    for (const Case& c : cases) {
        // Each format text must contain %d for the error number and end with its own tail. The
        // tail is checked by comparing the last strlen(tail) characters of the text.
        const std::string text = SoundThreadErrorFormat(c.code);
        EXPECT_NE(text.find("%d"), std::string::npos) << c.code;
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.tail)), c.tail) << c.code;
    }
    // The chained-file refusal has no number.
    EXPECT_EQ(std::string(SoundThreadErrorFormat(-1045)).find('%'), std::string::npos);
    // Code -1045 has no number in its text, which contains no % at all, and it names OGG in plain
    // characters.
    EXPECT_NE(std::string(SoundThreadErrorFormat(-1045)).find("OGG"), std::string::npos);
}

}  // namespace
