// A sound whose Ogg pages are damaged somewhere: it plays exactly what lies
// before the damage, and when the play reaches the hole the sound thread's
// cycle gives -90001, which ends the sound engine with the numbered box. The
// sound sits in a folder, as every sound of a script does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "media/sound_queue_handlers.h"
#include "platform/dialogs.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/ogg_pages.h"

namespace {

// 5 s of stereo, encoded once, and its straight decode.
const std::vector<uint8_t>& HoleTestOgg() {
    static const std::vector<uint8_t> image = EncodeOgg(2, kSoundRate, MakeSignal(2, 5 * 44100, 0.4f, 11));
    return image;
}

const std::vector<int16_t>& HoleTestReference() {
    static const std::vector<int16_t> samples = DecodeOggStraight(HoleTestOgg());
    return samples;
}

// The first page whose sound reaches `fraction` of the whole.
size_t PageAt(double fraction) {
    const std::vector<uint8_t>& image = HoleTestOgg();
    const std::vector<OggPageSpan> pages = OggPagesOf(image);
    const int64_t total = OggPageGranule(image, pages.back());
    size_t page = 0;
    while (page + 1 < pages.size() && OggPageGranule(image, pages[page]) < static_cast<int64_t>(fraction * total))
        ++page;
    return page;
}

// The frames a sound plays whose usable pages end with `page`: its length is
// cut to whole ms, and the decode ends there.
int64_t FramesPlayedUpTo(size_t page) {
    const std::vector<uint8_t>& image = HoleTestOgg();
    const int64_t ms = OggPageGranule(image, OggPagesOf(image)[page]) * 1000 / kSoundRate;
    return ms * 4 * kSoundRate / 1000 / 4;
}

constexpr size_t kNoDamage = SIZE_MAX;

class OggHolePlay : public SoundTreeTest {};

// "エラー番号：" and the number: the box of the code that ended the engine.
std::string BoxNumberOf(int code) {
    ClearRecordedDialogs();
    ShowSoundThreadError(code);
    const std::vector<DialogRecord> boxes = RecordedDialogs();
    if (boxes.size() != 1 || boxes[0].caption != "DEBUG Message") return "no box";
    const std::string prefix = "\x83G\x83\x89\x81[\x94\xD4\x8D\x86\x81" "F";
    const std::string& text = boxes[0].text;
    if (text.rfind(prefix, 0) != 0) return "no number";
    return text.substr(prefix.size(), text.find('\n') - prefix.size());
}

TEST_F(OggHolePlay, ASoundPlaysUpToItsDamagedPageAndTheHoleEndsTheEngineThere) {
    const std::vector<uint8_t>& good = HoleTestOgg();
    const std::vector<int16_t>& reference = HoleTestReference();
    const std::vector<OggPageSpan> pages = OggPagesOf(good);
    const size_t firstSound = PageAt(0.0001);
    const size_t halfWay = PageAt(0.5), at84 = PageAt(0.84), last = pages.size() - 1;
    ASSERT_GT(firstSound, 1u);
    ASSERT_LT(firstSound, halfWay);
    ASSERT_LT(halfWay, at84);
    ASSERT_LT(at84, last);

    struct Case {
        const char* what;
        size_t damaged;      // the page with a flipped body byte
        int32_t loops;       // 1 once, 0 endless
        int pauseAtCycle;    // a pause of 5 cycles from this cycle on (0 none)
        int open;            // the load's result
        int64_t played;      // frames played exactly as the undamaged file decodes
        int report;          // the cycle's result that ends the sound engine (0: none)
        std::string box;     // the number in its "DEBUG Message" box
    };
    const Case cases[] = {
        {"undamaged", kNoDamage, 1, 0, 0, FramesPlayedUpTo(last), 0, ""},
        {"a header page", 1, 1, 0, -1030, 0, -1030, "1030"},
        {"the first sound page", firstSound, 1, 0, 0, 0, -90001, "90001"},
        {"the page half-way", halfWay, 1, 0, 0, FramesPlayedUpTo(halfWay - 1), -90001, "90001"},
        {"the page at 84 %", at84, 1, 0, 0, FramesPlayedUpTo(at84 - 1), -90001, "90001"},
        {"the last page", last, 1, 0, 0, FramesPlayedUpTo(last - 1), -90001, "90001"},
        {"the page half-way, looping", halfWay, 0, 0, 0, FramesPlayedUpTo(halfWay - 1), -90001, "90001"},
        // The pause gives the decode up after it has met the hole; the resume
        // decodes up to it again.
        {"the page at 84 %, paused on the way", at84, 1, 170, 0, FramesPlayedUpTo(at84 - 1), -90001, "90001"},
    };
    Make("S0", kNodeFolder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeNode* node = Make("S0/voice", kNodeLeaf);
        SoundSource* s = SoundSourceOf(node);
        const std::vector<uint8_t> image =
            c.damaged == kNoDamage ? good : WithOggBodyByteFlipped(good, pages[c.damaged], 20);
        const int opened = harness_.Open(*s, kSoundKindOgg, image);
        EXPECT_EQ(opened, c.open);
        int report = opened;
        std::vector<int16_t> out;
        int pausedFrom = 0, pausedTo = 0;  // output frames of the pause
        if (opened == 0) {
            s->state = kSoundLoaded;
            s->decodeLoopCount = c.loops;
            s->loopCount = c.loops;
            PostSoundCommand(node, kSoundCmdPlay, 0, nullptr);
            // 6 s: the sound ends, or the hole ends the engine, well before.
            for (int cycle = 1; cycle <= 300 && report == 0 && s->state != kSoundIdle; ++cycle) {
                if (c.pauseAtCycle && cycle == c.pauseAtCycle) PostSoundCommand(node, kSoundCmdSetPaused, 1, nullptr);
                if (c.pauseAtCycle && cycle == c.pauseAtCycle + 5) PostSoundCommand(node, kSoundCmdSetPaused, 0, nullptr);
                // What this cycle renders is played before its commands run.
                if (c.pauseAtCycle && cycle == c.pauseAtCycle + 1) pausedFrom = static_cast<int>(out.size() / 2);
                if (c.pauseAtCycle && cycle == c.pauseAtCycle + 6) pausedTo = static_cast<int>(out.size() / 2);
                report = TryCycle(&out);
            }
        }
        EXPECT_EQ(report, c.report);
        EXPECT_EQ(report == 0 ? "" : BoxNumberOf(report), c.box);
        // Whether the game goes on: only a sound that ended by itself leaves
        // the sound engine running.
        EXPECT_EQ(report == 0, c.box.empty());
        if (report == 0) {
            EXPECT_EQ(s->state, kSoundIdle);
        }

        // What was heard: the file as it decodes up to the hole, then silence.
        // The first cycle renders before its play command runs; the pause's
        // silence is taken out.
        const int started = std::min<int>(882, static_cast<int>(out.size() / 2));
        if (!c.pauseAtCycle) pausedFrom = pausedTo = started;
        std::vector<int16_t> heard(out.begin() + 2 * started, out.begin() + 2 * pausedFrom);
        heard.insert(heard.end(), out.begin() + 2 * pausedTo, out.end());
        ASSERT_GE(heard.size(), static_cast<size_t>(2 * c.played));
        EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + 2 * c.played, reference.begin()));
        const auto firstSilent = std::find_if(heard.begin() + 2 * c.played, heard.end(), [](int16_t v) { return v != 0; });
        EXPECT_EQ(firstSilent - heard.begin(), static_cast<long>(heard.size())) << "sound after the hole";
        if (c.report == -90001 && c.played > 0) {
            // The hole is reported in the cycle after the play has reached it.
            EXPECT_LT(heard.size() / 2, static_cast<size_t>(c.played + 2 * 882));
        }

        ReleaseSound(s);
        s->state = kSoundIdle;
        UnlinkTreeNode(node);
        delete s;
        FreeTreeNode(node);
        InitSoundCommandQueue(kSoundCommandHandlerTable);
    }
}

}  // namespace
