// The sound command queue, the volume tree, pausing and resuming, and the
// per-cycle walks over a small sound tree played on a null audio device.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "core/engine_state.h"
#include "core/tree_roots.h"
#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "media/sound_stream.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/termination_signals.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/bounded_waits.h"
#include "tests/support/restore_on_exit.h"

namespace {

// ---------------------------------------------------------------------------
// The queue, with handlers that record what they were given.

struct Handled {
    uint32_t entry;
    uint8_t code;
    int32_t parameter;
};
std::vector<Handled> gHandled;
std::vector<int> gResults;  // what the next handler calls return, in order; then 1

int RecordingHandler(uint32_t entry) {
    gHandled.push_back({entry, gSoundCommandQueue.codes[entry], gSoundCommandQueue.parameters[entry]});
    if (gResults.empty()) return 1;
    const int r = gResults.front();
    gResults.erase(gResults.begin());
    return r;
}

void InitRecordingQueue() {
    SoundCommandHandler handlers[kSoundCommandCount];
    for (auto& h : handlers) h = RecordingHandler;
    InitSoundCommandQueue(handlers);
    gHandled.clear();
    gResults.clear();
}

TreeNode gSomeNode{};

TEST(SoundQueue, HoldsAtMost1023AndHandlesThemInOrder) {
    InitRecordingQueue();
    for (int i = 0; i < 1023; ++i) {
        ASSERT_EQ(PostSoundCommand(&gSomeNode, static_cast<uint8_t>(1 + i % 14), i, "x"), i);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(PostSoundCommand(&gSomeNode, kSoundCmdSetVolume, 5000, nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("110200"), std::string::npos);
    EXPECT_TRUE(SoundCommandsWaiting());

    EXPECT_EQ(ProcessSoundCommands(), 0);
    ASSERT_EQ(gHandled.size(), 1023u);
    for (int i = 0; i < 1023; ++i) {
        EXPECT_EQ(gHandled[i].parameter, i);
        EXPECT_EQ(gHandled[i].code, 1 + i % 14);
        EXPECT_EQ(gSoundCommandQueue.done[i].load(), kSoundCommandDone);
    }
    EXPECT_FALSE(SoundCommandsWaiting());

    // The ring wraps: the next posts go on at 1023, then 0.
    EXPECT_EQ(PostSoundCommand(&gSomeNode, kSoundCmdExists, 1, nullptr), 1023);
    EXPECT_EQ(PostSoundCommand(&gSomeNode, kSoundCmdExists, 2, nullptr), 0);
    EXPECT_EQ(ProcessSoundCommands(), 0);
    EXPECT_EQ(gHandled.back().parameter, 2);
}

// A reset forgets every name a load wrote, wherever the ring had come to.
TEST(SoundQueue, AResetForgetsTheNamesOfEveryLoad) {
    InitRecordingQueue();
    std::vector<int> loads;
    for (int i = 0; i < 1500; ++i) {
        const int entry = PostSoundCommand(&gSomeNode, i % 3 ? kSoundCmdPlay : kSoundCmdLoad, i, "se\\click.wav");
        ASSERT_GE(entry, 0) << i;
        if (i % 3 == 0) loads.push_back(entry);
        if (i % 100 == 99) ProcessSoundCommands();  // the ring wraps
    }
    ASSERT_STREQ(gSoundCommandQueue.names[loads.back()], "se\\click.wav");
    InitRecordingQueue();
    for (const int entry : loads) EXPECT_STREQ(gSoundCommandQueue.names[entry], "") << entry;
    // and a second reset finds nothing more to forget
    InitRecordingQueue();
    for (const int entry : loads) EXPECT_STREQ(gSoundCommandQueue.names[entry], "") << entry;
}

TEST(SoundQueue, HandlerResultsDecideWhatHappensToAnEntry) {
    InitRecordingQueue();
    const int skipped = PostSoundCommand(nullptr, kSoundCmdPlay, 0, nullptr);
    const int load = PostSoundCommand(&gSomeNode, kSoundCmdLoad, 0, "bgm\\title.ogg");
    const int play = PostSoundCommand(&gSomeNode, kSoundCmdPlay, 500, "not copied");
    EXPECT_STREQ(gSoundCommandQueue.names[load], "bgm\\title.ogg");
    EXPECT_STREQ(gSoundCommandQueue.names[play], "");

    gResults = {0};  // the load waits for a busy sound
    EXPECT_EQ(ProcessSoundCommands(), 0);
    EXPECT_EQ(gSoundCommandQueue.done[skipped].load(), kSoundCommandDone);
    EXPECT_EQ(gSoundCommandQueue.done[load].load(), 0u);
    EXPECT_EQ(gSoundCommandQueue.done[play].load(), 0u);
    EXPECT_EQ(gHandled.size(), 1u);

    gResults = {1, -3030};  // next cycle: the load is done, the play fails
    EXPECT_EQ(ProcessSoundCommands(), -3030);
    EXPECT_EQ(gSoundCommandQueue.done[load].load(), kSoundCommandDone);
    EXPECT_EQ(gSoundCommandQueue.done[play].load(), 0u);
    ASSERT_EQ(gHandled.size(), 3u);
    EXPECT_EQ(gHandled[2].parameter, 500);

    // When the thread ends, what is left is abandoned rather than waited for.
    AbandonSoundCommands();
    EXPECT_EQ(gSoundCommandQueue.done[play].load(), kSoundCommandAbandoned);
    EXPECT_FALSE(SoundCommandsWaiting());
    EXPECT_EQ(WaitForSoundCommand(play), 0);
}

TEST(SoundQueue, WaitEndsWhenTheCommandIsHandledOrCannotBe) {
    InitRecordingQueue();
    gSoundThreadStatus = 0;
    const int entry = PostSoundCommand(&gSomeNode, kSoundCmdExists, 0, nullptr);
    std::atomic<bool> waited{false};
    std::jthread soundThread([&waited] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EnterEngineLock();
        ProcessSoundCommands();
        LeaveEngineLock();
        // A wait that the handled command did not end is ended as a real one
        // would be: the sound thread ends. The wait then reports 0.
        const auto giveUp = std::chrono::steady_clock::now() + kTestWaitLimit;
        while (!waited && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!waited) gSoundThreadStatus = 1;
    });
    EXPECT_EQ(WaitForSoundCommand(entry), 1);
    waited = true;
    soundThread.join();

    const int never = PostSoundCommand(&gSomeNode, kSoundCmdExists, 0, nullptr);
    gSoundThreadStatus = 1;  // the thread has ended
    EXPECT_EQ(WaitForSoundCommand(never), 0);
    gSoundThreadStatus = 0;
    gQuitRequested = 1;
    EXPECT_EQ(WaitForSoundCommand(never), 0);
    gQuitRequested = 0;
    gSoundThreadStatus = -1;
    EXPECT_EQ(WaitForSoundCommand(-1), 0);  // a refused post
}

// A script waiting for the sound thread (a load or a play to be handled, a
// sound to fall idle) stops waiting at a terminating signal: the signal sets
// the quit flag those waits look at. The sound thread here handles nothing,
// so only the signal can end the waits.
TEST(SoundQueue, ATerminatingSignalEndsTheWaits) {
    InitRecordingQueue();
    gSoundThreadStatus = 0;
    gQuitRequested = 0;
    InstallTerminationSignals(&gQuitRequested);
    const int load = PostSoundCommand(&gSomeNode, kSoundCmdLoad, 0, "x");
    SoundSource busy;
    busy.state = kSoundPlaying;
    std::promise<std::pair<int, int>> results;
    std::future<std::pair<int, int>> ended = results.get_future();
    std::thread script([&] {
        const int command = WaitForSoundCommand(load);
        results.set_value({command, WaitForSoundIdle(&busy)});
    });
    kill(getpid(), SIGTERM);
    const bool inTime = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    gQuitRequested = 1;  // lets go of waits that missed the signal (the test fails then)
    script.join();
    EXPECT_TRUE(inTime) << "the waits went on after the signal";
    EXPECT_EQ(ended.get(), std::make_pair(0, 0));
    RestoreTerminationSignals();
    gQuitRequested = 0;
    gSoundThreadStatus = -1;
}

// The sound thread's pause ends when a command is posted, so a script that
// waits for a load or a play does not also wait out the rest of the pause.
TEST(SoundQueue, APostEndsTheSoundThreadsPause) {
    InitRecordingQueue();
    WaitForPostedSoundCommand(0);  // a post of an earlier test may still be marked
    EXPECT_FALSE(WaitForPostedSoundCommand(0));
    PostSoundCommand(&gSomeNode, kSoundCmdExists, 0, nullptr);
    PostSoundCommand(&gSomeNode, kSoundCmdExists, 1, nullptr);
    EXPECT_TRUE(WaitForPostedSoundCommand(0));
    EXPECT_FALSE(WaitForPostedSoundCommand(0));  // one wake for both posts
    // A refused post wakes nobody: there is nothing to handle.
    for (int i = 2; i < 1023; ++i) PostSoundCommand(&gSomeNode, kSoundCmdExists, i, nullptr);
    WaitForPostedSoundCommand(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PostSoundCommand(&gSomeNode, kSoundCmdExists, 0, nullptr), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(WaitForPostedSoundCommand(0));
    ProcessSoundCommands();

    // A thread in its pause (its time-out far longer than the test waits for
    // anything) goes on at the post; one that the post does not wake ends its
    // pause at the time-out, and the test fails.
    bool woken = false;
    std::jthread soundThread([&woken] {
        woken = WaitForPostedSoundCommand(std::chrono::milliseconds(kTestWaitLimit).count());
    });
    PostSoundCommand(&gSomeNode, kSoundCmdExists, 0, nullptr);
    soundThread.join();
    EXPECT_TRUE(woken);
    ProcessSoundCommands();
}

// ---------------------------------------------------------------------------
// A sound tree on a null device.

using SoundTree = SoundTreeTest;

TEST_F(SoundTree, NewSourcesHaveTheirDefaultsAndTheRootRecordIsZero) {
    TreeNode* leaf = Make("se", kNodeLeaf);
    const SoundSource* s = SoundSourceOf(leaf);
    EXPECT_EQ(leaf->payloadKind, kPayloadSoundSource);
    EXPECT_EQ(s->enabled, 1);
    EXPECT_EQ(s->volume, 256);
    EXPECT_EQ(s->targetVolume, 256);
    EXPECT_EQ(s->previousTargetVolume, 256);
    EXPECT_EQ(s->pan, 256);
    EXPECT_EQ(s->state, kSoundIdle);
    EXPECT_EQ(CreateSoundSource(nullptr), nullptr);

    const RestoreOnExit hooks(gTreePayloadHooks);
    InstallSoundTreeHooks();
    auto* rootRecord = static_cast<SoundSource*>(gTreePayloadHooks.createSoundRootRecord());
    EXPECT_EQ(rootRecord->enabled, 0);
    EXPECT_EQ(rootRecord->volume, 0);
    EXPECT_EQ(rootRecord->pan, 0);
    delete rootRecord;
}

TEST_F(SoundTree, FolderVolumesScaleEverythingBelow) {
    TreeNode* folder = Make("bgm", kNodeFolder);
    TreeNode* leaf = Make("bgm/title", kNodeLeaf);
    SoundSourceOf(folder)->volume = 128;
    SoundSourceOf(leaf)->volume = 128;
    EXPECT_EQ(GetEffectiveVolume(leaf), 64);
    EXPECT_EQ(VolumeToBufferLevel(GetEffectiveVolume(leaf)), -2408);

    Play(leaf);
    ApplySoundVolume(leaf, 128);
    std::vector<int16_t> out = Cycle();
    EXPECT_NEAR(out[0], 16000 * 0.0625, 2.0);

    // A folder's change reaches its children's buffers.
    SoundSourceOf(folder)->volume = 256;
    ApplySoundVolume(folder, 256);
    out = Cycle();
    EXPECT_NEAR(out[0], 16000 * 0.25, 2.0);

    struct Case {
        const char* what;
        int8_t folderEnabled, leafEnabled;
        bool audible;
    };
    for (const Case& c : {Case{"muted folder", 0, 1, false}, Case{"muted leaf", 1, 0, false},
                          Case{"both on", 1, 1, true}}) {
        SCOPED_TRACE(c.what);
        SoundSourceOf(folder)->enabled = c.folderEnabled;
        SoundSourceOf(leaf)->enabled = c.leafEnabled;
        ApplySoundVolume(leaf, 128);  // what the enabled switch posts: the current volume
        out = Cycle();
        EXPECT_EQ(out[0] != 0, c.audible);
    }
}

TEST_F(SoundTree, PauseGivesUpTheBufferAndResumePlaysOnFromThere) {
    TreeNode* leaf = Make("voice", kNodeLeaf);
    SoundSource* s = SoundSourceOf(leaf);
    const std::vector<int16_t> ramp = Ramp16(2 * 3 * kSoundRate);
    ASSERT_EQ(harness_.Open(*s, kSoundKindWave, MakeWav(2, 16, kSoundRate, Pcm16(ramp))), 0);
    ASSERT_EQ(harness_.Start(*s), 0);
    for (int i = 0; i < 25; ++i) Cycle();  // half a second

    s->paused = 1;
    ASSERT_EQ(SetSoundSubtreePaused(leaf, 1), 0);
    EXPECT_FALSE(s->buffer || s->stagingBuffer || s->carryBuffer);
    EXPECT_FALSE(s->fileImage.empty());
    EXPECT_NE(s->pauseTime, 0u);
    EXPECT_EQ(s->state, kSoundPlaying);
    EXPECT_EQ(s->playPosition, 22050 * 4);
    for (int i = 0; i < 10; ++i) {
        for (int16_t v : Cycle()) ASSERT_EQ(v, 0);  // silent, and the walks do not miss the buffer
    }

    s->paused = 0;
    ASSERT_EQ(SetSoundSubtreePaused(leaf, 0), 0);
    EXPECT_TRUE(s->buffer);
    EXPECT_EQ(s->pauseTime, 0u);
    std::vector<int16_t> out;
    for (int i = 0; i < 60; ++i) {
        const std::vector<int16_t> part = Cycle();
        out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_GE(out.size(), 2u * 52920);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * 52920, ramp.begin() + 2 * 22050));
}

TEST_F(SoundTree, PausingAFolderStopsItsChildrenWithoutAnError) {
    TreeNode* folder = Make("se", kNodeFolder);
    TreeNode* a = Make("se/a", kNodeLeaf);
    TreeNode* b = Make("se/b", kNodeLeaf);
    Play(a);
    Play(b);
    SoundSourceOf(folder)->paused = 1;
    ASSERT_EQ(SetSoundSubtreePaused(folder, 1), 0);
    EXPECT_FALSE(SoundSourceOf(a)->buffer);
    EXPECT_FALSE(SoundSourceOf(b)->buffer);
    // The position walk must not take the given-up buffers for missing ones.
    EXPECT_EQ(UpdateSoundPositions(a), 0);
    EXPECT_EQ(RefillSoundBuffers(a), 0);

    // A resume of a child alone waits for its folder.
    ASSERT_EQ(SetSoundSubtreePaused(a, 0), 0);
    EXPECT_FALSE(SoundSourceOf(a)->buffer);
    SoundSourceOf(folder)->paused = 0;
    ASSERT_EQ(SetSoundSubtreePaused(folder, 0), 0);
    EXPECT_TRUE(SoundSourceOf(a)->buffer);
    EXPECT_TRUE(SoundSourceOf(b)->buffer);
    Cycle();
}

TEST_F(SoundTree, EnginePauseRules) {
    struct Case {
        const char* what;
        uint8_t background, enginePaused, focused, allPausedBefore;
        uint8_t allPausedAfter;
        bool soundPaused;  // the playing sound has given up its buffer
    };
    const Case cases[] = {
        {"foreground only: engine paused", 0, 1, 1, 0, 1, true},
        {"foreground only: paused again while paused", 0, 1, 1, 1, 1, true},
        {"foreground only: focus lost", 0, 0, 0, 0, 1, true},
        {"foreground only: focus back", 0, 0, 1, 1, 0, false},
        {"foreground only: nothing changes", 0, 0, 1, 0, 0, false},
        {"background: engine paused", 1, 1, 0, 0, 1, true},
        {"background: focus lost plays on", 1, 0, 0, 0, 0, false},
        {"background: engine resumed", 1, 0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeNode* leaf = Make("music", kNodeLeaf);
        SoundSource* s = Play(leaf);
        if (c.allPausedBefore) {
            SetSoundTreePaused(root_.firstChild, 1);
            gSoundsPaused = 1;
        }
        ApplySoundPauseRules(c.enginePaused, c.focused, c.background);
        EXPECT_EQ(gSoundsPaused.load(), c.allPausedAfter);
        EXPECT_EQ(s->pauseTime != 0, c.soundPaused);
        EXPECT_EQ(!s->buffer, c.soundPaused);
        Cycle();
        TearDown();
        SetUp();
    }
}

TEST_F(SoundTree, EngineResumeLeavesScriptPausedAndMutedSoundsAlone) {
    TreeNode* paused = Make("paused", kNodeLeaf);
    TreeNode* muted = Make("muted", kNodeLeaf);
    TreeNode* plain = Make("plain", kNodeLeaf);
    Play(paused);
    Play(muted);
    Play(plain);
    SoundSourceOf(paused)->paused = 1;
    SetSoundSubtreePaused(paused, 1);
    SoundSourceOf(muted)->enabled = 0;
    ApplySoundPauseRules(0, 0, 0);  // focus lost
    ApplySoundPauseRules(0, 1, 0);  // and back
    EXPECT_FALSE(SoundSourceOf(paused)->buffer);
    EXPECT_FALSE(SoundSourceOf(muted)->buffer);
    EXPECT_TRUE(SoundSourceOf(plain)->buffer);
    for (int i = 0; i < 5; ++i) Cycle();  // no error for the two without buffers

    // A script resume while every sound is paused waits for the engine's resume.
    ApplySoundPauseRules(1, 1, 0);
    SoundSourceOf(paused)->paused = 0;
    SetSoundSubtreePaused(paused, 0);
    EXPECT_FALSE(SoundSourceOf(paused)->buffer);
    ApplySoundPauseRules(0, 1, 0);
    EXPECT_TRUE(SoundSourceOf(paused)->buffer);
}

TEST_F(SoundTree, FadesRunOnTheClockAndStandStillWhilePaused) {
    TreeNode* leaf = Make("bgm", kNodeLeaf);
    SoundSource* s = Play(leaf);
    s->state = kSoundFadingIn;
    s->fadeStartVolume = 0;
    s->volume = 0;
    s->targetVolume = 256;
    s->fadeRate = 256 * 1024 / 1000;
    s->fadeStartTime = timeGetTime();
    for (int i = 0; i < 25; ++i) Cycle();  // 500 ms
    EXPECT_NEAR(s->volume, 127, 2);
    SetSoundSubtreePaused(leaf, 1);
    AdvanceFakeClock(3000);
    Cycle();
    SetSoundSubtreePaused(leaf, 0);
    EXPECT_NEAR(s->volume, 127, 2);
    for (int i = 0; i < 26; ++i) Cycle();
    EXPECT_EQ(s->volume, 256);
    EXPECT_EQ(s->state, kSoundPlaying);
}

TEST_F(SoundTree, WalksSilenceEverythingOnTheWayOut) {
    TreeNode* folder = Make("se", kNodeFolder);
    TreeNode* leaf = Make("se/a", kNodeLeaf);
    TreeNode* top = Make("top", kNodeLeaf, 5);
    SoundSource* a = Play(leaf);
    SoundSource* t = Play(top);
    SoundSourceOf(folder)->volume = 256;
    gQuitRequested = 1;
    EXPECT_EQ(UpdateSoundPositions(root_.firstChild), 0);
    EXPECT_EQ(a->state, kSoundIdle);
    EXPECT_EQ(t->state, kSoundIdle);
    EXPECT_TRUE(a->buffer);  // silenced, not released
    std::vector<int16_t> out(2);
    RenderAudioDevice(harness_.device(), out.data(), 1);
    EXPECT_NEAR(out[0], 2 * 16000.0 * (2.0 / 256) * (2.0 / 256), 0.5);  // two buffers at volume 2 of 256
    gQuitRequested = 0;
    ReleaseAllSounds();
    EXPECT_FALSE(a->buffer || t->buffer);
    EXPECT_TRUE(a->fileImage.empty());
}

// Every sound of a script lives in a folder: its failure must end the engine
// as a sound at the top does.
TEST_F(SoundTree, ErrorsInFoldersArePassedOnLikeThoseAtTheTop) {
    Make("se", kNodeFolder);
    SoundSource* nested = SoundSourceOf(Make("se/a", kNodeLeaf));
    SoundSource* top = SoundSourceOf(Make("top", kNodeLeaf, 5));
    ASSERT_TRUE(nested && top);
    nested->state = kSoundPlaying;  // playing without a buffer
    EXPECT_EQ(UpdateSoundPositions(root_.firstChild), -310);
    EXPECT_EQ(RefillSoundBuffers(root_.firstChild), -330);
    nested->state = kSoundIdle;
    top->state = kSoundPlaying;
    EXPECT_EQ(UpdateSoundPositions(root_.firstChild), -310);
    EXPECT_EQ(RefillSoundBuffers(root_.firstChild), -330);
    top->state = kSoundIdle;
}

TEST_F(SoundTree, RootSoundIsMadeAfterEverythingAndQueued) {
    InitRecordingQueue();
    Make("S0", kNodeFolder);
    ASSERT_EQ(StartSilentRootSound(), 0);
    TreeNode* node = root_.lastChild;
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->name, "ROOT");
    EXPECT_EQ(node->kind, kNodeLeaf);
    EXPECT_EQ(node->orderKey, 999999999);
    EXPECT_EQ(node->nameKey, ComputeNameKey("ROOT", 4, false));
    const SoundSource* s = SoundSourceOf(node);
    EXPECT_STREQ(s->fileName, " ");
    EXPECT_EQ(s->kind, kSoundKindWave);

    const SoundCommandQueue& q = gSoundCommandQueue;
    ASSERT_EQ(q.writeIndex.load(), 3u);
    EXPECT_EQ(q.nodes[0], node);
    EXPECT_EQ(q.codes[0], kSoundCmdSetVolume);
    EXPECT_EQ(q.parameters[0], 2);
    EXPECT_EQ(q.codes[1], kSoundCmdLoad);
    EXPECT_STREQ(q.names[1], " ");
    EXPECT_EQ(q.codes[2], kSoundCmdPlay);
    EXPECT_EQ(q.parameters[2], 0);
    InitRecordingQueue();
}

}  // namespace
