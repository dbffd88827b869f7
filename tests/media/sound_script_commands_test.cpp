// The scripts' sound commands (make, delete, query) over argument slots filled
// by the tests, with the sound thread running and sound files in a folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/config_files.h"
#include "core/engine_state.h"
#include "core/tree_roots.h"
#include "media/sound_queue_handlers.h"
#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "media/sound_commands.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/sync.h"
#include "script/command_arguments.h"
#include "engine/command_handlers.h"
#include "script/variables.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint32_t kIntVariable = 1000;
constexpr uint32_t kTextVariable = 1001;
constexpr uint32_t kFloatVariable = 1002;

struct Arg {
    uint32_t id;
    int64_t value = 0;
    const char* text = nullptr;
    uint32_t variable = 0xFFFFFFFFu;
};

// Which slots hold a text of the test's own; the others may hold the engine's
// buffer, kept by a slot once allocated, which is freed before the test's
// value replaces it (the engine allocates a new one when it needs it).
bool gTestText[256] = {};

void TakeSlot(ArgumentSlot& slot, uint8_t position) {
    if (!gTestText[position]) delete[] slot.text;
    slot = ArgumentSlot{};
    gTestText[position] = false;
}

void SetArguments(std::initializer_list<Arg> args) {
    std::memset(gArgumentSlots.positionById, 0, sizeof gArgumentSlots.positionById);
    gArgumentSlots.count = 0;
    for (const Arg& a : args) {
        const uint8_t position = ++gArgumentSlots.count;
        ArgumentSlot& slot = gArgumentSlots.positions[position];
        TakeSlot(slot, position);
        slot.id = a.id;
        slot.value = a.value;
        slot.text = const_cast<char*>(a.text);
        gTestText[position] = a.text != nullptr;
        slot.variableNumber = a.variable;
        gArgumentSlots.positionById[a.id] = position;
    }
}

void ClearArguments() {
    // Every position, not only the current count: a shorter argument list leaves
    // the test's texts in the positions past it.
    for (int i = 1; i < 256; ++i) {
        if (gTestText[i]) gArgumentSlots.positions[i].text = nullptr;
        gTestText[i] = false;
    }
    SetArguments({});
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Stereo 16-bit WAV of one constant frame: left `l`, right `r`.
std::vector<uint8_t> ConstantWav(int16_t l, int16_t r, double seconds = 2.0) {
    std::vector<int16_t> samples(static_cast<size_t>(2 * 44100 * seconds));
    for (size_t i = 0; i < samples.size(); i += 2) {
        samples[i] = l;
        samples[i + 1] = r;
    }
    return MakeWav(2, 16, 44100, Pcm16(samples));
}

class SoundScriptCommands : public SoundTreeTest {
protected:
    void SetUp() override {
        SoundTreeTest::SetUp();
        ResetClock();  // the sound thread and the waits sleep for real
        ClearRecordedDialogs();
        folder_ = MakeTempDir("sound-commands");
        WriteFile(folder_ / "title.ogg", EncodeOgg(2, 44100, MakeSignal(2, 22050, 0.3f)));
        WriteFile(folder_ / "title.wav", ConstantWav(100, 100));
        WriteFile(folder_ / "tone.wav", ConstantWav(1000, -2000));
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        gConfig.soundExtensionOrder[0] = 1;  // ".ogg" first
        gConfig.soundExtensionOrder[1] = 2;
        std::strcpy(gSoundBasePath, "S0");
        s0_ = Make("S0", kNodeFolder);
        ASSERT_EQ(CreateVariableTable(1100), 0);
        SetVariableShape(kIntVariable, kVariableInt, 0, nullptr);
        ASSERT_EQ(AllocIntVariable(kIntVariable, -7), 0);
        SetVariableShape(kTextVariable, kVariableText, 0, nullptr);
        ASSERT_EQ(AllocStringVariable(kTextVariable, "old", 3), 0);
        SetVariableShape(kFloatVariable, kVariableDouble, 0, nullptr);
        ASSERT_EQ(AllocFloatVariable(kFloatVariable, 1.5), 0);
        StartSoundThread();
    }
    void TearDown() override {
        gQuitRequested = 1;
        StopSoundThread();
        gSoundThreadStatus = -1;
        ClearArguments();
        std::filesystem::current_path(previousFolder_);
        SoundTreeTest::TearDown();
    }

    int8_t SetSound(std::initializer_list<Arg> args) {
        SetArguments(args);
        return SetSoundFromArguments();
    }
    TreeNode* Find(const char* path, uint8_t kind) {
        EngineLockGuard lock;
        return FindNodeByPath(&root_, path, kind);
    }
    // Waits until the sound thread has handled everything posted so far.
    void Drain() { ASSERT_EQ(WaitForSoundCommand(PostSoundCommand(s0_, kSoundCmdExists, 0, nullptr)), 1); }
    int64_t Info(const char* path, std::initializer_list<uint32_t> selectors) {
        std::vector<Arg> args = {{0, 0, path}, {22, 0, nullptr, kIntVariable}};
        for (uint32_t id : selectors) args.push_back({id});
        SetArgumentsFrom(args);
        EXPECT_EQ(GetSoundInfoFromArguments(), kCommandContinue);
        return GetElementInt(kIntVariable, 0);
    }
    void SetArgumentsFrom(const std::vector<Arg>& args) {
        std::memset(gArgumentSlots.positionById, 0, sizeof gArgumentSlots.positionById);
        gArgumentSlots.count = 0;
        for (const Arg& a : args) {
            const uint8_t position = ++gArgumentSlots.count;
            ArgumentSlot& slot = gArgumentSlots.positions[position];
            TakeSlot(slot, position);
            slot.id = a.id;
            slot.value = a.value;
            slot.text = const_cast<char*>(a.text);
            gTestText[position] = a.text != nullptr;
            slot.variableNumber = a.variable;
            gArgumentSlots.positionById[a.id] = position;
        }
    }

    std::filesystem::path folder_, previousFolder_;
    TreeNode* s0_ = nullptr;
};

TEST_F(SoundScriptCommands, MakesLoadsAndFadesInANewSound) {
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {2, 0, "title"}, {3, 1}, {5, 2000}, {10, 200}}), kCommandContinue);
    TreeNode* node = Find("S0/bgm", kNodeLeaf);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->orderKey, 1);
    const SoundSource* s = SoundSourceOf(node);
    EXPECT_STREQ(s->fileName, "title.ogg");  // the configured order: Ogg first
    EXPECT_EQ(s->kind, kSoundKindOgg);
    // The play was waited for: the sound is fading in toward 200 over 2 s.
    EXPECT_EQ(s->state.load(), kSoundFadingIn);
    EXPECT_EQ(s->targetVolume, 200);
    EXPECT_EQ(s->fadeStartVolume, 0);
    EXPECT_EQ(s->fadeRate, 200 * 1024 / 2000);
    EXPECT_TRUE(s->buffer);

    // Volume alone on a playing sound sets it at once.
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {3, 1}, {5, 0}}), kCommandContinue);  // the fade-in ends now
    Drain();
    ASSERT_EQ(s->state.load(), kSoundPlaying);
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {10, 64}}), kCommandContinue);
    Drain();
    EXPECT_EQ(s->volume, 64);
    EXPECT_EQ(s->targetVolume, 64);
}

TEST_F(SoundScriptCommands, CreationRules) {
    // A missing leaf without a file: nothing is made, nothing applied.
    EXPECT_EQ(SetSound({{0, 0, "ghost"}, {10, 10}}), kCommandContinue);
    EXPECT_FALSE(Find("S0/ghost", kNodeLeaf));
    // A folder path without a file makes the folder.
    EXPECT_EQ(SetSound({{0, 0, "se/"}, {10, 128}}), kCommandContinue);
    TreeNode* folder = Find("S0/se", kNodeFolder);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->nameKey & kFolderKeyBit, kFolderKeyBit);
    Drain();
    EXPECT_EQ(SoundSourceOf(folder)->volume, 128);
    // A file that is not found: the leaf exists, but nothing else is applied.
    EXPECT_EQ(SetSound({{0, 0, "se/missing"}, {2, 0, "nothing"}, {10, 5}}), kCommandContinue);
    TreeNode* leaf = Find("S0/se/missing", kNodeLeaf);
    ASSERT_TRUE(leaf);
    Drain();
    EXPECT_EQ(SoundSourceOf(leaf)->state.load(), kSoundIdle);
    EXPECT_EQ(SoundSourceOf(leaf)->volume, 256);
    // With sound off the command does nothing at all.
    gSoundEnabled = 0;
    EXPECT_EQ(SetSound({{0, 0, "off"}, {2, 0, "title"}}), kCommandContinue);
    EXPECT_FALSE(Find("S0/off", kNodeLeaf));
    gSoundEnabled = 1;
    EXPECT_TRUE(RecordedDialogs().empty());
}

TEST_F(SoundScriptCommands, RefusedPathsReportTheirErrors) {
    // A folder path with a file (101292), a leaf whose folder does not exist
    // (100230), a component with a space (100242). Each is fatal, so the sound
    // thread ends with the run and is started again for the next case.
    EXPECT_EQ(SetSound({{0, 0, "new/"}, {2, 0, "title"}}), kCommandFailed);
    EXPECT_FALSE(Find("S0/new", kNodeFolder));
    TearDown();
    SetUp();
    EXPECT_EQ(SetSound({{0, 0, "nofolder/bgm"}, {2, 0, "title"}}), kCommandFailed);
    TearDown();
    SetUp();
    EXPECT_EQ(SetSound({{0, 0, "se/with space"}, {2, 0, "title"}}), kCommandFailed);
}

TEST_F(SoundScriptCommands, ANewFileStopsTheOldSoundFirst) {
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {2, 0, "title"}, {3, 1}}), kCommandContinue);
    const SoundSource* s = SoundSourceOf(Find("S0/bgm", kNodeLeaf));
    ASSERT_TRUE(IsPlayingState(s->state.load()));
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {2, 0, "tone.wav"}}), kCommandContinue);
    EXPECT_EQ(s->state.load(), kSoundLoaded);
    EXPECT_EQ(s->kind, kSoundKindWave);
    EXPECT_STREQ(s->fileName, "tone.wav");
}

TEST_F(SoundScriptCommands, MutingAFolderSilencesEverythingBelow) {
    ASSERT_EQ(SetSound({{0, 0, "se/"}}), kCommandContinue);
    ASSERT_EQ(SetSound({{0, 0, "se/a"}, {2, 0, "tone"}, {3, 1}}), kCommandContinue);
    ASSERT_EQ(SetSound({{0, 0, "se/b"}, {2, 0, "tone"}, {3, 1}}), kCommandContinue);
    // The sound thread applies volumes in its cycle after the command, so the
    // level is read until it settles on the expected value (or time runs out).
    auto level = [&](int16_t expected) {
        int16_t seen = 0;
        for (int attempt = 0; attempt < 200; ++attempt) {
            Drain();
            std::vector<int16_t> out(2 * 4);
            RenderAudioDevice(harness_.device(), out.data(), 4);
            seen = out[0];
            if (seen == expected) break;
            Sleep(10);
        }
        return seen;
    };
    EXPECT_EQ(level(2000), 2000);  // two sounds of 1000 at full volume
    ASSERT_EQ(SetSound({{0, 0, "se/"}, {1, 0}}), kCommandContinue);
    EXPECT_EQ(level(0), 0);
    ASSERT_EQ(SetSound({{0, 0, "se/"}, {1, 1}}), kCommandContinue);
    EXPECT_EQ(level(2000), 2000);
    ASSERT_EQ(SetSound({{0, 0, "se/a"}, {1, 0}}), kCommandContinue);  // one muted sound
    EXPECT_EQ(level(1000), 1000);
}

TEST_F(SoundScriptCommands, DeletingAFolderTakesEverythingBelowIt) {
    ASSERT_EQ(SetSound({{0, 0, "se/"}}), kCommandContinue);
    ASSERT_EQ(SetSound({{0, 0, "se/deep/"}}), kCommandContinue);
    ASSERT_EQ(SetSound({{0, 0, "se/a"}, {2, 0, "tone"}, {3, 1}}), kCommandContinue);
    ASSERT_EQ(SetSound({{0, 0, "se/deep/b"}, {2, 0, "tone"}, {3, 1}}), kCommandContinue);
    ASSERT_EQ(SetSound({{0, 0, "keep"}, {2, 0, "tone"}, {3, 1}}), kCommandContinue);
    SetArguments({{0, 0, "se/"}});
    EXPECT_EQ(DeleteSoundFromArguments(), kCommandContinue);
    EXPECT_FALSE(Find("S0/se", kNodeFolder));
    EXPECT_EQ(s0_->childCount, 1u);
    // Only the kept sound is still heard.
    Drain();
    std::vector<int16_t> out(2 * 4);
    RenderAudioDevice(harness_.device(), out.data(), 4);
    EXPECT_EQ(out[0], 1000);
    EXPECT_TRUE(Find("S0/keep", kNodeLeaf));  // a sibling stays, and so does its sound
    EXPECT_TRUE(IsPlayingState(SoundSourceOf(Find("S0/keep", kNodeLeaf))->state.load()));

    SetArguments({{0, 0, "nothing"}});
    EXPECT_EQ(DeleteSoundFromArguments(), kCommandContinue);
}

TEST_F(SoundScriptCommands, InfoSelectors) {
    ASSERT_EQ(SetSound({{0, 0, "voice"}, {2, 0, "tone"}, {11, 100}}), kCommandContinue);
    Drain();
    struct Case {
        std::initializer_list<uint32_t> selectors;
        int64_t value;
    };
    const Case cases[] = {
        {{1}, 1},          {{2}, 1},        {{3}, 0},           {{4}, 0},        {{5}, 256},
        {{6}, 100},        {{7}, 256},      {{9}, kSoundKindWave}, {{10}, 0},   {{12}, 2000},
        {{13}, 0},         {{15}, 0},       {{16}, 2000},       {{17}, 2},       {{18}, 16},
        {{19}, 44100},     {{20}, 0},       {{21}, 0},  // loaded: the buffer is not filled before a play
        {{9, 3}, 0},       // the first of 1..7 wins
        {{7, 1}, 1},
        {{16, 9, 17}, 2},  // otherwise the last present one, in the order 9, 8, 10..21
        {{19, 9}, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selector " << *c.selectors.begin());
        EXPECT_EQ(Info("voice", c.selectors), c.value);
    }

    SetArgumentsFrom({{0, 0, "voice"}, {22, 0, nullptr, kTextVariable}, {8}});
    EXPECT_EQ(GetSoundInfoFromArguments(), kCommandContinue);
    EXPECT_STREQ(GetElementString(kTextVariable, 0), "tone.wav");

    // Playing: the position and the levels under the play cursor.
    ASSERT_EQ(SetSound({{0, 0, "voice"}, {3, 1}}), kCommandContinue);
    EXPECT_EQ(Info("voice", {3}), 1);
    EXPECT_EQ(Info("voice", {20}), 1000);
    EXPECT_EQ(Info("voice", {21}), 2000);
    ASSERT_EQ(SetSound({{0, 0, "voice"}, {4, 1}}), kCommandContinue);  // paused: no buffer
    EXPECT_EQ(Info("voice", {4}), 1);
    EXPECT_EQ(Info("voice", {20}), -1);
}

// Several of the selectors 8..21 are each written, in the order 9, 8, 10..21:
// the last one stands, and one whose value does not fit the output variable
// is reported (101140, fatal) on the way.
TEST_F(SoundScriptCommands, InfoWritesEveryLaterSelectorInItsOrder) {
    const struct {
        const char* what;
        uint32_t variable;
        std::vector<uint32_t> selectors;
        bool refused;
        int64_t number;    // the integer variable's value afterwards
        const char* text;  // the text variable's value afterwards
    } cases[] = {
        {"file and length into a number", kIntVariable, {8, 16}, true, 2000, nullptr},
        {"length and file into a number", kIntVariable, {16, 8}, true, 2000, nullptr},
        {"file and kind into a text", kTextVariable, {8, 9}, true, 0, "tone.wav"},
        {"channels and file into a text", kTextVariable, {17, 8}, true, 0, "tone.wav"},
        {"kind, end and channels into a number", kIntVariable, {17, 12, 9}, false, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SetSound({{0, 0, "voice"}, {2, 0, "tone"}}), kCommandContinue);
        Drain();
        std::vector<Arg> args = {{0, 0, "voice"}, {22, 0, nullptr, c.variable}};
        for (uint32_t id : c.selectors) args.push_back({id});
        SetArgumentsFrom(args);
        ReportCapture reports;
        EXPECT_EQ(GetSoundInfoFromArguments(), kCommandContinue);
        EXPECT_EQ(reports.Has(101140), c.refused) << reports.Text();
        if (c.text)
            EXPECT_STREQ(GetElementString(c.variable, 0), c.text);
        else
            EXPECT_EQ(GetElementInt(c.variable, 0), c.number);
        // A fatal report ends the sound thread with the run: each case starts anew.
        TearDown();
        SetUp();
    }
}

TEST_F(SoundScriptCommands, InfoOnNothingWritesZeroOrEmpty) {
    EXPECT_EQ(Info("nothing", {5}), 0);
    SetArgumentsFrom({{0, 0, "nothing"}, {22, 0, nullptr, kTextVariable}, {8}});
    EXPECT_EQ(GetSoundInfoFromArguments(), kCommandContinue);
    EXPECT_STREQ(GetElementString(kTextVariable, 0), "");
    SetArgumentsFrom({{0, 0, "nothing"}, {22, 0, nullptr, kFloatVariable}, {5}});
    EXPECT_EQ(GetSoundInfoFromArguments(), kCommandContinue);
    EXPECT_EQ(GetElementDouble(kFloatVariable, 0), 0.0);
    EXPECT_TRUE(RecordedDialogs().empty());
}

TEST_F(SoundScriptCommands, ChannelLevels) {
    struct Case {
        const char* what;
        std::vector<uint8_t> wav;
        int32_t left, right;
    };
    const Case cases[] = {
        {"16-bit stereo", ConstantWav(-1234, 32767), 1234, 32767},
        {"the most negative sample", ConstantWav(-32768, 0), -32768, 0},
        {"16-bit mono", MakeWav(1, 16, 22050, Pcm16(std::vector<int16_t>(22050, -300))), 300, 300},
        {"8-bit stereo", MakeWav(2, 8, 22050, std::vector<uint8_t>(44100, 0x10)), 112, 112},
        {"8-bit low end", MakeWav(1, 8, 22050, std::vector<uint8_t>(22050, 0x00)), 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundSource s;
        ASSERT_EQ(harness_.Open(s, kSoundKindWave, c.wav), 0);
        EXPECT_EQ(ReadSoundChannelLevel(&s, 0), 0);  // nothing written yet: silence
        ASSERT_EQ(harness_.Start(s), 0);
        std::vector<int16_t> out(2 * 100);
        RenderAudioDevice(harness_.device(), out.data(), 100);
        EXPECT_EQ(ReadSoundChannelLevel(&s, 0), c.left);
        EXPECT_EQ(ReadSoundChannelLevel(&s, 1), c.right);
        ReleaseSoundPlayback(&s);
        EXPECT_EQ(ReadSoundChannelLevel(&s, 0), -1);
    }
}

// What the demo does with its music and its advance sound, through the
// script's commands: a volume with a fade time but no play is set at once; a
// sound given no loop count repeats until it is stopped, one given 1 plays
// once; a new file over a sound that fades out is heard at full volume.
class SoundScriptLevels : public SoundScriptCommands {
protected:
    // The left sample the mix gives once the sound thread has run a whole
    // cycle after everything posted so far.
    int16_t Level() {
        Drain();
        Drain();
        std::vector<int16_t> out(2 * 4);
        RenderAudioDevice(harness_.device(), out.data(), 4);
        return out[0];
    }
};

TEST_F(SoundScriptLevels, VolumeWithAFadeTimeButNoPlayIsSetAtOnce) {
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {2, 0, "tone"}, {3, 1}, {9, 0}, {10, 256}}), kCommandContinue);
    EXPECT_EQ(Level(), 1000);
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {10, 64}, {5, 500}}), kCommandContinue);
    EXPECT_NEAR(Level(), 1000 / 16.0, 1.0);
    EXPECT_EQ(SoundSourceOf(Find("S0/bgm", kNodeLeaf))->state.load(), kSoundPlaying);
}

TEST_F(SoundScriptLevels, LoopCountDecidesWhetherASoundRepeats) {
    WriteFile(folder_ / "blip.wav", ConstantWav(500, 500, 0.2));
    struct Case {
        const char* what;
        bool once;
    };
    for (const Case& c : {Case{"no loop count", false}, Case{"loop count 1", true}}) {
        SCOPED_TRACE(c.what);
        if (c.once) {
            ASSERT_EQ(SetSound({{0, 0, "se"}, {2, 0, "blip"}, {3, 1}, {9, 1}}), kCommandContinue);
        } else {
            ASSERT_EQ(SetSound({{0, 0, "se"}, {2, 0, "blip"}, {3, 1}}), kCommandContinue);
        }
        const SoundSource* s = SoundSourceOf(Find("S0/se", kNodeLeaf));
        // Four times the sound's length, in steps the sound thread follows.
        std::vector<int16_t> out(2 * 4410);
        for (int i = 0; i < 8; ++i) {
            RenderAudioDevice(harness_.device(), out.data(), 4410);
            Drain();
        }
        EXPECT_EQ(IsPlayingState(s->state.load()), !c.once);
        EXPECT_EQ(Level(), c.once ? 0 : 500);
        SetArguments({{0, 0, "se"}});
        ASSERT_EQ(DeleteSoundFromArguments(), kCommandContinue);
    }
}

TEST_F(SoundScriptLevels, NewFileOverAFadingOutSoundIsHeard) {
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {2, 0, "title"}, {3, 1}}), kCommandContinue);
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {3, 0}, {5, 60000}}), kCommandContinue);
    Drain();
    const SoundSource* s = SoundSourceOf(Find("S0/bgm", kNodeLeaf));
    ASSERT_EQ(s->state.load(), kSoundFadingOut);
    ASSERT_EQ(SetSound({{0, 0, "bgm"}, {2, 0, "tone"}, {3, 1}}), kCommandContinue);
    EXPECT_EQ(Level(), 1000);
    EXPECT_EQ(s->volume, 256);
    EXPECT_EQ(s->state.load(), kSoundPlaying);
}

}  // namespace
