// The window system on the null backend: queue order, WM_QUIT, the default
// window procedure, host events turned into messages, frames, and calls made
// from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/virtual_keys.h"
#include "platform/window_system.h"
#include "tests/support/bounded_waits.h"
#include "tests/support/restore_on_exit.h"

namespace {

struct SeenWindowMessage {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<SeenWindowMessage> gSeenWindowMessages;
// System commands the recording procedure swallows instead of passing on.
std::vector<uintptr_t> gSwallow;
std::vector<std::string> gDropped;

intptr_t RecordingWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    gSeenWindowMessages.push_back({window, message, wParam, lParam});
    if (message == WM_DROPFILES)
        for (uint32_t i = 0; i < GetDroppedFileCount(wParam); ++i) gDropped.push_back(GetDroppedFileName(wParam, i));
    if (message == WM_SYSCOMMAND)
        for (uintptr_t c : gSwallow)
            if ((wParam & kSysCommandMask) == c) return 0;
    if (message == 0x0401) PostWindowMessage(window, 0x0402, 0, 0);  // posts while dispatched
    return DefaultWindowProc(window, message, wParam, lParam);
}

std::vector<uint32_t> Messages(WindowHandle window) {
    std::vector<uint32_t> out;
    for (const SeenWindowMessage& s : gSeenWindowMessages)
        if (s.window == window) out.push_back(s.message);
    return out;
}

class NullWindows : public ::testing::Test {
protected:
    void SetUp() override {
        gSeenWindowMessages.clear();
        gSwallow.clear();
        gDropped.clear();
        ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull));
    }
    void TearDown() override { ShutdownWindowSystem(); }

    WindowHandle Make(int w = 320, int h = 240) {
        WindowCreateInfo info;
        info.className = "test";
        info.title = "t";
        info.clientWidth = w;
        info.clientHeight = h;
        info.proc = RecordingWindowProc;
        WindowHandle handle = CreatePlatformWindow(info);
        EXPECT_NE(handle, 0u);
        return handle;
    }
};

TEST_F(NullWindows, PostedMessagesArriveInOrderAndLateOnesWaitForTheNextPump) {
    WindowHandle a = Make(), b = Make();
    PostWindowMessage(a, WM_USER + 5, 1, 10);
    PostWindowMessage(b, WM_USER + 5, 2, 20);
    PostWindowMessage(a, WM_USER + 1, 3, 30);  // posts WM_USER + 2 while dispatched
    PostWindowMessage(a, WM_USER + 5, 4, 40);
    EXPECT_FALSE(PostWindowMessage(0, WM_USER, 0, 0));

    PumpResult r = PumpWindowMessages();
    EXPECT_FALSE(r.quit);
    ASSERT_EQ(gSeenWindowMessages.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(gSeenWindowMessages[i].wParam, i + 1);
    EXPECT_EQ(gSeenWindowMessages[1].window, b);
    EXPECT_EQ(gSeenWindowMessages[1].lParam, 20);

    gSeenWindowMessages.clear();
    PumpWindowMessages();
    ASSERT_EQ(gSeenWindowMessages.size(), 1u);
    EXPECT_EQ(gSeenWindowMessages[0].message, WM_USER + 2);
}

TEST_F(NullWindows, MessagesForADestroyedWindowAreDropped) {
    WindowHandle a = Make();
    PostWindowMessage(a, WM_USER, 0, 0);
    DestroyPlatformWindow(a);
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_DESTROY}));
    EXPECT_FALSE(PlatformWindowExists(a));
    PumpWindowMessages();
    EXPECT_EQ(gSeenWindowMessages.size(), 1u);
    DestroyPlatformWindow(a);  // a second destroy finds nothing
    EXPECT_EQ(gSeenWindowMessages.size(), 1u);
    WindowHandle b = Make();
    EXPECT_NE(a, b) << "handles are not reused";
}

TEST_F(NullWindows, QuitIsReportedOnceWithItsCodeAfterEverythingElse) {
    WindowHandle a = Make();
    PostQuitMessage(7);
    PostWindowMessage(a, WM_USER + 1, 0, 0);  // its follow-up still comes before the quit
    PumpResult first = PumpWindowMessages();
    EXPECT_FALSE(first.quit);
    PumpResult second = PumpWindowMessages();
    EXPECT_TRUE(second.quit);
    EXPECT_EQ(second.exitCode, 7);
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2}));
    EXPECT_FALSE(PumpWindowMessages().quit);
}

TEST_F(NullWindows, CloseButtonPassedOnDestroysTheWindow) {
    WindowHandle a = Make();
    InjectHostEvent({HostEvent::kCloseRequest, a});
    PumpWindowMessages();
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_EQ(gSeenWindowMessages[0].wParam, SC_CLOSE);
    EXPECT_FALSE(PlatformWindowExists(a));
}

TEST_F(NullWindows, CloseButtonSwallowedKeepsTheWindow) {
    WindowHandle a = Make();
    gSwallow = {SC_CLOSE};
    InjectHostEvent({HostEvent::kCloseRequest, a});
    PumpWindowMessages();
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_SYSCOMMAND}));
    EXPECT_TRUE(PlatformWindowExists(a));
}

TEST_F(NullWindows, AltF4GoesThroughTheCloseCommandAndAltAloneIsASystemKey) {
    WindowHandle a = Make();
    gSwallow = {SC_CLOSE};
    InjectHostEvent({HostEvent::kKeyDown, a, 'A', 0});
    InjectHostEvent({HostEvent::kKeyDown, a, VK_MENU, 1});
    InjectHostEvent({HostEvent::kKeyDown, a, VK_F10, 0});
    InjectHostEvent({HostEvent::kKeyDown, a, VK_F4, 1});
    PumpWindowMessages();
    EXPECT_EQ(Messages(a),
              (std::vector<uint32_t>{WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND}));
    EXPECT_EQ(gSeenWindowMessages[0].wParam, uintptr_t{'A'});
    EXPECT_EQ(gSeenWindowMessages.back().wParam, SC_CLOSE);
    EXPECT_TRUE(PlatformWindowExists(a));
}

TEST_F(NullWindows, UserMinimiseIsACommandThatTheProcedureCanRefuse) {
    WindowHandle a = Make();
    // Only a shown window is the player's to minimise.
    ShowPlatformWindow(a);
    PumpWindowMessages();
    gSeenWindowMessages.clear();
    // Passed on: the window stays minimised and hears WM_SIZE.
    InjectHostEvent({HostEvent::kMinimized, a});
    PumpWindowMessages();
    EXPECT_TRUE(IsPlatformWindowMinimized(a));
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_SYSCOMMAND, WM_SIZE}));
    EXPECT_EQ(gSeenWindowMessages[1].wParam, kSizeMinimized);

    // The user restores it: SC_RESTORE, then WM_SIZE with the client size.
    gSeenWindowMessages.clear();
    InjectHostEvent({HostEvent::kRestored, a});
    PumpWindowMessages();
    EXPECT_FALSE(IsPlatformWindowMinimized(a));
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_SYSCOMMAND, WM_SIZE}));
    EXPECT_EQ(gSeenWindowMessages[0].wParam, SC_RESTORE);
    EXPECT_EQ(gSeenWindowMessages[1].lParam, MakeLParam(320, 240));

    // Refused: the window comes back, and the restore it takes is not a user's command.
    gSeenWindowMessages.clear();
    gSwallow = {SC_MINIMIZE, SC_MAXIMIZE};
    InjectHostEvent({HostEvent::kMinimized, a});
    PumpWindowMessages();
    PumpWindowMessages();
    EXPECT_FALSE(IsPlatformWindowMinimized(a));
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_SYSCOMMAND, WM_SIZE}));
    EXPECT_EQ(gSeenWindowMessages[1].wParam, kSizeRestored);

    gSeenWindowMessages.clear();
    InjectHostEvent({HostEvent::kMaximized, a});
    PumpWindowMessages();
    PumpWindowMessages();
    EXPECT_FALSE(IsPlatformWindowMaximized(a));
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_SYSCOMMAND, WM_SIZE}));
    EXPECT_EQ(gSeenWindowMessages[1].wParam, kSizeRestored) << "put back";
}

TEST_F(NullWindows, ChangesTheEngineMakesItselfSendNoSystemCommand) {
    WindowHandle a = Make();
    MinimizePlatformWindow(a);
    PumpWindowMessages();
    EXPECT_TRUE(IsPlatformWindowMinimized(a));
    RestorePlatformWindow(a);
    PumpWindowMessages();
    EXPECT_FALSE(IsPlatformWindowMinimized(a));
    SetPlatformWindowClientSize(a, 640, 480);
    PumpWindowMessages();
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_SIZE, WM_SIZE, WM_SIZE, WM_WINDOWPOSCHANGED}));
    EXPECT_EQ(gSeenWindowMessages[2].lParam, MakeLParam(640, 480));
}

// As on a desktop: the restore is not lost to a minimise whose news has not
// come yet, and the window ends in the normal state.
TEST_F(NullWindows, RestoreAtOnceAfterTheEnginesMinimiseShowsTheWindowAgain) {
    WindowHandle a = Make();
    MinimizePlatformWindow(a);
    RestorePlatformWindow(a);
    // SDL drops the restore of a window it has not yet heard minimised: the
    // restore goes out with the minimise's news, and its own news follows.
    PumpWindowMessages();
    PumpWindowMessages();
    EXPECT_FALSE(IsPlatformWindowMinimized(a));
    ASSERT_FALSE(gSeenWindowMessages.empty());
    EXPECT_EQ(gSeenWindowMessages.back().message, uint32_t{WM_SIZE});
    EXPECT_EQ(gSeenWindowMessages.back().wParam, kSizeRestored);
}

TEST_F(NullWindows, HostEventsBecomeTheirMessages) {
    WindowHandle a = Make();
    HostEvent down{HostEvent::kMouseDown, a, 2};
    down.x = 5;
    down.y = 6;
    HostEvent wheel{HostEvent::kMouseWheel, a, -240};
    InjectHostEvent({HostEvent::kFocusGained, a});
    InjectHostEvent({HostEvent::kExposed, a});
    InjectHostEvent({HostEvent::kMoved, a, 100, 50});
    InjectHostEvent({HostEvent::kMouseMove, a, 3, 4});
    InjectHostEvent(down);
    InjectHostEvent(wheel);
    InjectHostEvent({HostEvent::kFocusLost, a});
    PumpWindowMessages();
    EXPECT_EQ(Messages(a), (std::vector<uint32_t>{WM_ACTIVATE, WM_PAINT, WM_MOVE, WM_WINDOWPOSCHANGED, WM_MOUSEMOVE,
                                                  WM_RBUTTONDOWN, WM_MOUSEWHEEL, WM_ACTIVATE}));
    EXPECT_EQ(LowWord(gSeenWindowMessages[0].wParam), kWaActive);
    EXPECT_EQ(gSeenWindowMessages[2].lParam, MakeLParam(100, 50));
    EXPECT_EQ(gSeenWindowMessages[4].lParam, MakeLParam(3, 4));
    EXPECT_EQ(gSeenWindowMessages[5].lParam, MakeLParam(5, 6));
    EXPECT_EQ(static_cast<int16_t>(HighWord(gSeenWindowMessages[6].wParam)), -240);
    EXPECT_EQ(LowWord(gSeenWindowMessages[7].wParam), kWaInactive);
    EXPECT_FALSE(PlatformWindowHasFocus(a));
    int x = 0, y = 0;
    ASSERT_TRUE(GetPlatformWindowPosition(a, &x, &y));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
}

TEST_F(NullWindows, RaiseMovesTheFocus) {
    WindowHandle a = Make(), b = Make();
    RaisePlatformWindow(a);
    PumpWindowMessages();
    RaisePlatformWindow(b);
    PumpWindowMessages();
    EXPECT_FALSE(PlatformWindowHasFocus(a));
    EXPECT_TRUE(PlatformWindowHasFocus(b));
}

TEST_F(NullWindows, DroppedFilesArriveAsOneListInShiftJis) {
    WindowHandle a = Make();
    HostEvent drop{HostEvent::kDropFiles, a};
    drop.files = {"/tmp/a.png", "/tmp/\xE7\x94\xBB\xE5\x83\x8F.png", "/tmp/\xF0\x9F\x98\x80.txt"};  // 画像, an emoji
    InjectHostEvent(drop);
    PumpWindowMessages();
    ASSERT_EQ(gDropped.size(), 3u);
    EXPECT_EQ(gDropped[0], "/tmp/a.png");
    EXPECT_EQ(gDropped[1], "/tmp/\x89\xE6\x91\x9C.png");
    EXPECT_EQ(gDropped[2].find('\xF0'), std::string::npos) << "no raw UTF-8 reaches the engine";
}

TEST_F(NullWindows, PresentKeepsTheFramePackedAndBlackClearsIt) {
    WindowHandle a = Make();
    // A 2x2 frame inside rows of 3 pixels: the padding must not be copied.
    const uint32_t rows[6] = {0x11223344, 0x55667788, 0xDEADBEEF, 0x01020304, 0x05060708, 0xDEADBEEF};
    FrameView frame{reinterpret_cast<const uint8_t*>(rows), 2, 2, 12};
    ASSERT_TRUE(PresentWindowFrame(a, frame, 7, 9));
    PresentedFrame shown;
    ASSERT_TRUE(GetPresentedFrame(a, &shown));
    EXPECT_EQ(shown.width, 2);
    EXPECT_EQ(shown.destX, 7);
    EXPECT_EQ(shown.destY, 9);
    ASSERT_EQ(shown.pixels.size(), 16u);
    uint32_t px[4];
    std::memcpy(px, shown.pixels.data(), 16);
    EXPECT_EQ(px[1], 0x55667788u);
    EXPECT_EQ(px[2], 0x01020304u);
    EXPECT_EQ(shown.presentCount, 1u);

    EXPECT_FALSE(PresentWindowFrame(a, FrameView{nullptr, 2, 2, 8}, 0, 0));
    EXPECT_FALSE(PresentWindowFrame(a, FrameView{frame.pixels, 2, 2, 4}, 0, 0)) << "pitch below a row";
    EXPECT_FALSE(PresentWindowFrame(a + 100, frame, 0, 0));

    ASSERT_TRUE(FillWindowBlack(a));
    ASSERT_TRUE(GetPresentedFrame(a, &shown));
    EXPECT_TRUE(shown.black);
    EXPECT_TRUE(shown.pixels.empty());
}

TEST_F(NullWindows, WindowPropertiesAndTheDesktop) {
    WindowHandle a = Make(300, 200);
    int value = 0;
    SetPlatformWindowUserData(a, &value);
    EXPECT_EQ(GetPlatformWindowUserData(a), &value);
    EXPECT_EQ(GetPlatformWindowClassName(a), "test");
    SetPlatformWindowTitle(a, "\x83\x5C");  // ソ: a trail byte 0x5C
    EXPECT_EQ(GetPlatformWindowTitle(a), "\x83\x5C");
    EXPECT_FALSE(IsPlatformWindowShown(a));
    ShowPlatformWindow(a);
    EXPECT_TRUE(IsPlatformWindowShown(a));
    HidePlatformWindow(a);
    EXPECT_FALSE(IsPlatformWindowShown(a));
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlatformWindowClientSize(a, &w, &h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);

    SetNullDesktop({1280, 1024, 16, 75}, 0, 30, 1280, 994);
    const OnScopeExit usualDesktop([] { SetNullDesktop({1920, 1080, 32, 60}, 0, 0, 1920, 1080); });
    DesktopDisplayInfo info;
    ASSERT_TRUE(GetDesktopDisplayInfo(&info));
    EXPECT_EQ(info.width, 1280);
    EXPECT_EQ(info.bitsPerPixel, 16);
    EXPECT_EQ(info.refreshRate, 75);
    int x, y;
    ASSERT_TRUE(GetDesktopWorkArea(&x, &y, &w, &h));
    EXPECT_EQ(y, 30);
    EXPECT_EQ(h, 994);

    EXPECT_FALSE(IsHostScreenSaverAllowed()) << "refused from the start";
    AllowHostScreenSaver(true);
    EXPECT_TRUE(IsHostScreenSaverAllowed());
}

TEST_F(NullWindows, OtherThreadsAreServedByThePump) {
    struct Shared {
        std::atomic<WindowHandle> made{0};
        std::atomic<bool> finished{false};
    };
    const auto shared = std::make_shared<Shared>();
    BoundedThread frameThread([shared] {
        WindowCreateInfo info;
        info.title = "sub";
        info.clientWidth = 128;
        info.clientHeight = 128;
        info.proc = RecordingWindowProc;
        WindowHandle handle = CreatePlatformWindow(info);
        EXPECT_EQ(SendWindowMessage(handle, WM_SETTEXT, 0, reinterpret_cast<intptr_t>("renamed")), 1);
        PostWindowMessage(handle, WM_USER + 9, 0, 0);
        shared->made = handle;
        shared->finished = true;
    });
    const auto giveUp = std::chrono::steady_clock::now() + kTestWaitLimit;
    while (!shared->finished && std::chrono::steady_clock::now() < giveUp) {
        PumpWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(frameThread.Join()) << "the pump did not serve the other thread's calls";
    const WindowHandle made = shared->made;
    ASSERT_NE(made, 0u);
    EXPECT_EQ(GetPlatformWindowTitle(made), "renamed");
    PumpWindowMessages();
    EXPECT_EQ(Messages(made), (std::vector<uint32_t>{WM_SETTEXT, WM_USER + 9}));
}

// Polls `holds` for up to 10 seconds; false when it never holds.
template <class Holds>
bool WaitUntil(Holds holds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Joins `thread` once it has set `ended`, waiting up to 10 seconds; false
// when it had not ended by then (a call that waits for ever). Such a thread is
// then freed by serving what waits for the window thread (on a window system
// started again where it had stopped), so that the test fails instead of
// hanging: a thread left waiting would also hold the process at its exit.
bool JoinWithin(std::thread& thread, const std::shared_ptr<std::atomic<bool>>& ended) {
    const bool inTime = WaitUntil([&] { return ended->load(); });
    if (!inTime) {
        const bool restarted = !IsWindowSystemRunning() && InitWindowSystem(WindowBackend::kNull);
        WaitUntil([&] {
            RunWindowThreadCalls();
            return ended->load();
        });
        if (restarted) ShutdownWindowSystem();
    }
    // The last resort, with what the thread still writes shared with it.
    if (ended->load())
        thread.join();
    else
        thread.detach();
    return inTime;
}

TEST(WindowSystem, CallsWaitingAtShutdownFailInsteadOfHanging) {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull));
    EXPECT_FALSE(InitWindowSystem(WindowBackend::kNull));
    auto made = std::make_shared<std::atomic<WindowHandle>>(1);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread other([made, ended] {
        WindowCreateInfo info;
        *made = CreatePlatformWindow(info);
        *ended = true;
    });
    // The shutdown comes while the call waits for the window thread, never
    // before it was handed over (it would then fail without having waited).
    const bool waiting = WaitUntil([] { return CountWaitingWindowThreadCalls() == 1; });
    ShutdownWindowSystem();
    EXPECT_TRUE(waiting) << "the call was never handed over";
    ASSERT_TRUE(JoinWithin(other, ended)) << "the waiting call still waits after the shutdown";
    EXPECT_EQ(made->load(), 0u);
    EXPECT_EQ(CountWaitingWindowThreadCalls(), 0);
    EXPECT_FALSE(IsWindowSystemRunning());
    EXPECT_EQ(PumpWindowMessages().quit, false);
    EXPECT_FALSE(PostWindowMessage(1, WM_USER, 0, 0));
}

// Whether the window thread, busy in the procedure below, saw the other
// thread's call waiting for it.
std::atomic<bool> gHandOverSeen{false};
std::atomic<int> gHandOverStage{0};

intptr_t HandOverProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_USER) {
        // While the window thread is busy here, the other thread hands a call
        // over; the quit that follows finds it waiting.
        gHandOverStage = 1;
        gHandOverSeen = WaitUntil([] { return CountWaitingWindowThreadCalls() == 1; });
    }
    return DefaultWindowProc(window, message, wParam, lParam);
}

TEST_F(NullWindows, AfterQuitOtherThreadsNoLongerWaitForThePump) {
    WindowCreateInfo info;
    info.proc = HandOverProc;
    WindowHandle a = CreatePlatformWindow(info);
    gHandOverStage = 0;
    gHandOverSeen = false;
    auto answers = std::make_shared<std::atomic<int>>(-1);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread frameThread([a, answers, ended] {
        if (WaitUntil([] { return gHandOverStage != 0; })) {
            int found = PlatformWindowExists(a) ? 1 : 0;  // waiting when the quit comes
            found += PlatformWindowExists(a) ? 1 : 0;     // made after it
            *answers = found;
        }
        *ended = true;
    });
    PostWindowMessage(a, WM_USER, 0, 0);
    PostQuitMessage(4);
    PumpResult r = PumpWindowMessages();
    ASSERT_TRUE(JoinWithin(frameThread, ended)) << "a call still waits for a pump that never comes";
    EXPECT_TRUE(gHandOverSeen) << "the call was not waiting when the quit came";
    EXPECT_TRUE(r.quit);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(answers->load(), 0) << "both calls failed instead of waiting for a pump that never comes";
    EXPECT_TRUE(PlatformWindowExists(a)) << "the window thread itself still reaches its windows";
}

TEST(VirtualKeys, HostKeysMapToTheEngineCodes) {
    // SDL scancodes: A 4, 1 30, 0 39, Return 40, Escape 41, F1 58, F10 67, Right 79,
    // keypad 1 89, left Alt 226, left Shift 225, yen 137.
    const std::pair<int, int> cases[] = {{4, 'A'},  {29, 'Z'},  {30, '1'},  {39, '0'},  {40, 0x0D},
                                         {41, 0x1B}, {58, 0x70}, {67, 0x79}, {79, 0x27}, {89, 0x61},
                                         {226, VK_MENU}, {225, 0x10}, {137, 0xDC}, {0, 0}};
    for (auto [scancode, vk] : cases) EXPECT_EQ(VirtualKeyFromScancode(scancode), vk) << scancode;
}

// A movie picture changes hands by its block: the window takes the block
// handed over and gives back one it no longer needs (a picture replaced
// before it was shown, or the one shown before the picture on screen), never
// the one on screen. A block too small for the size given stays with its owner.
TEST_F(NullWindows, MoviePicturesChangeHandsByTheirBlocks) {
    const WindowHandle w = Make();
    auto picture = [](uint8_t shade) {
        AlignedBlock block(2 * 2 * 4);
        std::memset(block.data(), shade, block.size());
        return block;
    };
    auto shownShade = [&] {
        ShownMoviePicture shown;
        EXPECT_TRUE(GetShownMoviePicture(w, &shown));
        return shown.pixels.empty() ? -1 : shown.pixels[0];
    };
    AlignedBlock a = picture(10), b = picture(20), c = picture(30), d = picture(40);
    const uint8_t* const aAt = a.data();
    const uint8_t* const bAt = b.data();

    AlignedBlock small(2 * 2 * 4 - 1);
    EXPECT_FALSE(SubmitMoviePicture(w, &small, 2, 2, 0, 0));
    EXPECT_EQ(small.size(), size_t{15});
    EXPECT_FALSE(SubmitMoviePicture(0, &a, 2, 2, 0, 0));
    EXPECT_EQ(a.data(), aAt);

    ASSERT_TRUE(SubmitMoviePicture(w, &a, 2, 2, 5, 6));
    EXPECT_TRUE(a.empty());  // the window had no block to spare yet
    PumpWindowMessages();
    EXPECT_EQ(shownShade(), 10);

    ASSERT_TRUE(SubmitMoviePicture(w, &b, 2, 2, 5, 6));
    EXPECT_TRUE(b.empty()) << "the block on screen was given back";
    ASSERT_TRUE(SubmitMoviePicture(w, &c, 2, 2, 5, 6));
    EXPECT_EQ(c.data(), bAt) << "a picture replaced before it was shown comes back";
    PumpWindowMessages();
    EXPECT_EQ(shownShade(), 30);

    ASSERT_TRUE(SubmitMoviePicture(w, &d, 2, 2, 5, 6));
    EXPECT_EQ(d.data(), aAt) << "the picture shown before the one on screen comes back";
    PumpWindowMessages();
    EXPECT_EQ(shownShade(), 40);
}

}  // namespace
