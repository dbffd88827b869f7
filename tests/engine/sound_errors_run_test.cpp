// A game that plays a damaged sound: the sound thread stops on the file's
// error (at the load, or where the play reaches a damaged page), the script's
// command gives up instead of waiting for ever, the run ends, and the shutdown
// shows the numbered "DEBUG Message" box once. The same sound undamaged plays
// to its end and the script goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/sound_engine.h"
#include "platform/dialogs.h"
#include "tests/support/bounded_waits.h"
#include "tests/support/engine_session.h"
#include "tests/support/ogg_pages.h"
#include "tools/lib/ogg_encoder.h"
#include "tools/lib/wave_images.h"

namespace {

// The script waits for the sound to end, then ends the game itself.
constexpr char kSoundErrorsGame[] = R"(config width=320 height=240 shown=1 sounds=1,2 sound=1
variables highest=1100
global int $1000 playing = 1
:SYSTEM_START
SetSound path="bad" file="broken" play=1 loops=1
:PLAYING
Wait frames=1
GetSoundInfo path="bad" playing=1 out=$1000
if $1000 == 1
  JumpToLabel label="PLAYING"
end
EndProgram
)";

// エラー番号：
constexpr char kNumberPrefix[] = "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F";
// oggファイルとして正しく認識できませんでした。
constexpr char kNotOggTail[] =
    "ogg\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x82\xB5\x82\xC4\x90\xB3\x82\xB5\x82\xAD\x94" "F\x8E\xAF\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B";
// oggデコードエラーです。
constexpr char kDecodeTail[] = "ogg\x83" "f\x83R\x81[\x83h\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B";
// ...システム制作者までご報告いただけますと非常に助かります。
constexpr char kInternalTail[] = "\x94\xF1\x8F\xED\x82\xC9\x8F\x95\x82\xA9\x82\xE8\x82\xDC\x82\xB7\x81" "B";

struct DamagedSound {
    const char* label;
    const char* file;
    std::vector<uint8_t> (*image)();
    const char* number;  // none: the sound plays whole and the script ends the game
    const char* tail;
};

std::vector<uint8_t> Garbage() {
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

// 2 s of Ogg Vorbis.
std::vector<uint8_t> Ogg() {
    std::vector<float> samples(2 * 88200);
    uint32_t x = 7;
    for (float& sample : samples) {
        x = x * 1664525u + 1013904223u;
        sample = 0.3f * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    }
    return EncodeOggVorbis(2, 44100, samples);
}

// The first page whose sound reaches past `frames` gets one body byte flipped.
std::vector<uint8_t> OggDamagedAt(int64_t frames) {
    const std::vector<uint8_t> image = Ogg();
    const std::vector<OggPageSpan> pages = OggPagesOf(image);
    for (const OggPageSpan& page : pages) {
        if (OggPageGranule(image, page) > frames && page.size > page.headerSize + 20)
            return WithOggBodyByteFlipped(image, page, 20);
    }
    ADD_FAILURE() << "no page reaches " << frames;
    return image;
}

// Damage in the first second: the start's decode meets it.
std::vector<uint8_t> OggWithADamagedPage() { return OggDamagedAt(22050); }
// Damage past the two halves the start fills: a refill meets it.
std::vector<uint8_t> OggWithAHoleHalfWay() { return OggDamagedAt(44100 + 22050); }
std::vector<uint8_t> OggWithADamagedLastPage() {
    const std::vector<uint8_t> image = Ogg();
    return WithOggBodyByteFlipped(image, OggPagesOf(image).back(), 20);
}

std::vector<uint8_t> AdpcmWave() {
    return MakeRiff({{"fmt ", FormatBody(2, 2, 44100, 4, 2048, 20)}, {"data", std::vector<uint8_t>(8192, 0x11)}});
}

// One engine start per case: each runs in a process of its own.
class SoundErrorsRun : public testing::TestWithParam<DamagedSound> {};

TEST_P(SoundErrorsRun, DamagedSoundEndsTheRunWithItsNumberedBox) {
    const DamagedSound& c = GetParam();
    ClearRecordedDialogs();
    EngineSession session(kSoundErrorsGame, "sound-errors");
    session.Game().Write(c.file, c.image());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int started = session.Start();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(started, 0);
    if (!gSoundEnabled.load()) GTEST_SKIP() << "SDL's silent audio driver is not available";

    // A load fails on the sound thread, which ends and asks the run to end;
    // the command waiting for the load returns at once. A hole ends it when
    // the play reaches it, and an undamaged sound plays to its end, where the
    // script ends the game.
    const auto giveUp = std::chrono::steady_clock::now() + kTestWaitLimit;
    while (!session.QuitRequested() && std::chrono::steady_clock::now() < giveUp) session.RunFrames(1);
    EXPECT_TRUE(session.QuitRequested());
    session.Shutdown();

    const std::vector<DialogRecord> dialogs = RecordedDialogs();
    if (!c.number) {
        EXPECT_TRUE(dialogs.empty());
        return;
    }
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, "DEBUG Message");
    const std::string& text = dialogs[0].text;
    EXPECT_EQ(text.rfind(std::string(kNumberPrefix) + c.number + "\n\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(c.tail).size()), c.tail) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SoundErrorsRun,
    testing::Values(DamagedSound{"GarbageNamedOgg", "broken.ogg", Garbage, "1030", kNotOggTail},
                    DamagedSound{"OggWithADamagedPage", "broken.ogg", OggWithADamagedPage, "90001", kDecodeTail},
                    DamagedSound{"OggWithAHoleHalfWay", "broken.ogg", OggWithAHoleHalfWay, "90001", kDecodeTail},
                    DamagedSound{"OggWithADamagedLastPage", "broken.ogg", OggWithADamagedLastPage, "90001", kDecodeTail},
                    DamagedSound{"UndamagedOgg", "broken.ogg", Ogg, nullptr, nullptr},
                    DamagedSound{"AdpcmWave", "broken.wav", AdpcmWave, "10200", kInternalTail}),
    [](const testing::TestParamInfo<DamagedSound>& info) { return std::string(info.param.label); });

}  // namespace
