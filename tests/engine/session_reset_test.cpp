// Two engine sessions in one process: the start-up puts back every piece of
// engine-wide state the first session changed, so the second one runs exactly
// like the first (a restart, and every test after another, rely on it).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_windows.h"
#include "engine/frame_loop.h"
#include "graphics/layer_image.h"
#include "graphics/message_text.h"
#include "harness/image_files.h"
#include "platform/host_input.h"
#include "platform/window_system.h"
#include "script/option_flags.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"

namespace {

// Types a message in the default style, then leaves a lot changed behind: the
// text style, the typing speed, the frame rate, an option flag, a paused
// message wait, a key held down, and a quit request.
const std::string kResetGame = R"(config width=128 height=64 shown=1 title="t" sound=0
int $1000[4] = -1
:SYSTEM_START
SetLayer path="msg" order=1 file="msg"
SetMessageWindow layer="msg" delay=0 endwait=0 endnewline=0 endnewpage=0
AppendMessageText text=@"あいう"
EndMessageText
Wait frames=2
GetMessageWindowInfo penx=1 out=$1000[0]
SetTextStyle size=32 lineheight=40 color=0xFF0000
SetMessageWindow delay=900 endwait=1
SetFrameRate fps=50 skip=0
AppendMessageText text=@"えお"
Wait frames=2
EndProgram
)";

struct SessionRecord {
    int startResult = -1;
    bool hiddenBeforeTheFirstFrame = false;
    bool shownAfterTheFirstFrame = false;
    int32_t framesPerSecond = 0;
    int64_t penX = 0;
    uint64_t inkHash = 0;  // of the message layer after the first page
    int framesToTheEnd = 0;
    bool ended = false;
};

uint64_t PixelHash(const LayerImage* image) {
    if (!image) return 0;
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size_t(image->width) * image->height * 4; ++i) hash = (hash ^ image->pixels[i]) * 1099511628211ull;
    return hash;
}

SessionRecord RunOnce() {
    SessionRecord r;
    EngineSession session(kResetGame, "session-reset");
    session.Game().Write("msg.bmp", MakeBmp(120, 60, 24, std::vector<ByteVec>(60, ByteVec(360, 0))));
    r.startResult = session.Start();
    if (r.startResult != 0 || !gWindows[0]) return r;
    r.framesPerSecond = gFrameTimer.framesPerSecond;
    r.hiddenBeforeTheFirstFrame = !IsPlatformWindowShown(gWindows[0]->window);
    session.RunFrames(1);
    r.shownAfterTheFirstFrame = IsPlatformWindowShown(gWindows[0]->window);
    session.RunFrames(3);
    r.penX = GetElementInt(1000, 0);
    if (gMessageText) r.inkHash = PixelHash(LayerImageOf(gMessageText->targetLayer));
    r.framesToTheEnd = session.RunFrames(50);
    r.ended = session.QuitRequested();
    // What the session leaves that a start-up must not rely on: a key down.
    SetNullHostKey(13, true);
    session.Shutdown();
    return r;
}

TEST(SessionReset, ASecondSessionInOneProcessRunsLikeTheFirst) {
    const SessionRecord first = RunOnce();
    const SessionRecord second = RunOnce();
    ASSERT_EQ(first.startResult, 0);
    EXPECT_TRUE(first.hiddenBeforeTheFirstFrame);
    EXPECT_TRUE(first.shownAfterTheFirstFrame);
    EXPECT_EQ(first.framesPerSecond, 60);
    EXPECT_EQ(first.penX, 60);  // three full-width characters at the default size 20
    EXPECT_NE(first.inkHash, PixelHash(nullptr));
    EXPECT_TRUE(first.ended);

    struct Field {
        const char* what;
        int64_t first, second;
    };
    const Field fields[] = {
        {"start result", first.startResult, second.startResult},
        {"hidden before the first frame", first.hiddenBeforeTheFirstFrame, second.hiddenBeforeTheFirstFrame},
        {"shown after the first frame", first.shownAfterTheFirstFrame, second.shownAfterTheFirstFrame},
        {"frame rate at the start", first.framesPerSecond, second.framesPerSecond},
        {"pen after the first text", first.penX, second.penX},
        {"picture of the first page", static_cast<int64_t>(first.inkHash), static_cast<int64_t>(second.inkHash)},
        {"frames to the end", first.framesToTheEnd, second.framesToTheEnd},
        {"ended itself", first.ended, second.ended},
    };
    for (const Field& f : fields) EXPECT_EQ(f.first, f.second) << f.what << " differs in the second session";
}

}  // namespace
