// The SDL backend's translation of SDL events into window messages, on SDL's
// display-less video driver: events are pushed into SDL's queue as a desktop
// would send them.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/menus.h"
#include "platform/window_system.h"

namespace {

struct SeenSdlMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<SeenSdlMessage> gSeenSdlMessages;
std::vector<std::string> gFiles;

intptr_t Recorder(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    gSeenSdlMessages.push_back({message, wParam, lParam});
    if (message == WM_DROPFILES)
        for (uint32_t i = 0; i < GetDroppedFileCount(wParam); ++i) gFiles.push_back(GetDroppedFileName(wParam, i));
    // Swallow the close, let the rest through.
    if (message == WM_SYSCOMMAND && (wParam & kSysCommandMask) == SC_CLOSE) return 0;
    return DefaultWindowProc(window, message, wParam, lParam);
}

class SdlEvents : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!InitWindowSystem(WindowBackend::kSdl)) GTEST_SKIP() << "SDL has no display-less video driver here";
        WindowCreateInfo info;
        info.title = "events";
        info.clientWidth = 64;
        info.clientHeight = 32;
        info.proc = Recorder;
        window = CreatePlatformWindow(info);
        ASSERT_NE(window, 0u);
        // The only SDL window there is: the one just made.
        for (uint32_t id = 1; id < 64 && !sdlId; ++id)
            if (SDL_GetWindowFromID(id)) sdlId = id;
        ASSERT_NE(sdlId, 0u);
        PumpWindowMessages();
        gSeenSdlMessages.clear();
        gFiles.clear();
    }
    void TearDown() override {
        ShutdownWindowSystem();
        unsetenv("SDL_VIDEODRIVER");
    }

    void PushWindowEvent(uint8_t kind, int a = 0, int b = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = sdlId;
        e.window.event = kind;
        e.window.data1 = a;
        e.window.data2 = b;
        SDL_PushEvent(&e);
    }
    void PushDrop(uint32_t type, const char* file) {
        SDL_Event e{};
        e.type = type;
        e.drop.windowID = sdlId;
        e.drop.file = file ? SDL_strdup(file) : nullptr;
        SDL_PushEvent(&e);
    }
    std::vector<uint32_t> Messages() {
        std::vector<uint32_t> out;
        for (const SeenSdlMessage& s : gSeenSdlMessages) out.push_back(s.message);
        return out;
    }

    WindowHandle window = 0;
    uint32_t sdlId = 0;
};

TEST_F(SdlEvents, WindowEventsBecomeMessages) {
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 30, 40);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 80, 60);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PumpWindowMessages();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{WM_SYSCOMMAND, WM_ACTIVATE, WM_PAINT, WM_MOVE, WM_WINDOWPOSCHANGED,
                                                 WM_SIZE, WM_WINDOWPOSCHANGED, WM_ACTIVATE}));
    EXPECT_EQ(gSeenSdlMessages[0].wParam, SC_CLOSE);
    EXPECT_EQ(LowWord(gSeenSdlMessages[1].wParam), kWaActive);
    EXPECT_EQ(gSeenSdlMessages[3].lParam, MakeLParam(30, 40));
    EXPECT_EQ(gSeenSdlMessages[5].lParam, MakeLParam(80, 60));
    EXPECT_EQ(LowWord(gSeenSdlMessages[7].wParam), kWaInactive);
    EXPECT_TRUE(PlatformWindowExists(window)) << "the close was swallowed";
}

TEST_F(SdlEvents, KeysMouseAndWheel) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = sdlId;
    key.key.keysym.scancode = SDL_SCANCODE_F10;
    SDL_PushEvent(&key);
    key.key.keysym.scancode = SDL_SCANCODE_X;
    key.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&key);
    key.key.keysym.scancode = SDL_SCANCODE_RETURN;
    key.key.keysym.mod = 0;
    SDL_PushEvent(&key);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.windowID = sdlId;
    button.button.button = SDL_BUTTON_MIDDLE;
    button.button.x = 7;
    button.button.y = 8;
    SDL_PushEvent(&button);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = sdlId;
    wheel.wheel.y = -2;
    SDL_PushEvent(&wheel);
    PumpWindowMessages();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_KEYDOWN, WM_MBUTTONDOWN,
                                                 WM_MOUSEWHEEL}));
    EXPECT_EQ(gSeenSdlMessages[0].wParam, uintptr_t{VK_F10});
    EXPECT_EQ(gSeenSdlMessages[1].wParam, uintptr_t{'X'});
    EXPECT_TRUE(gSeenSdlMessages[1].lParam & kKeyAltDown);
    EXPECT_EQ(gSeenSdlMessages[2].wParam, uintptr_t{0x0D});
    EXPECT_EQ(gSeenSdlMessages[3].lParam, MakeLParam(7, 8));
    EXPECT_EQ(static_cast<int16_t>(HighWord(gSeenSdlMessages[4].wParam)), -240);
}

TEST_F(SdlEvents, FilesOfOneDropArriveAsOneList) {
    PushDrop(SDL_DROPBEGIN, nullptr);
    PushDrop(SDL_DROPFILE, "/tmp/a.png");
    PushDrop(SDL_DROPFILE, "/tmp/\xE7\x94\xBB.png");  // 画
    PushDrop(SDL_DROPTEXT, "not a file");
    PushDrop(SDL_DROPCOMPLETE, nullptr);
    PushDrop(SDL_DROPBEGIN, nullptr);  // a drop of text alone gives no message
    PushDrop(SDL_DROPTEXT, "text");
    PushDrop(SDL_DROPCOMPLETE, nullptr);
    PumpWindowMessages();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{WM_DROPFILES}));
    EXPECT_EQ(gFiles, (std::vector<std::string>{"/tmp/a.png", "/tmp/\x89\xE6.png"}));
}

TEST_F(SdlEvents, FramesPresentOnTheDisplaylessDriver) {
    std::vector<uint32_t> pixels(16 * 8, 0xFF00FF00);
    EXPECT_TRUE(PresentWindowFrame(window, {reinterpret_cast<const uint8_t*>(pixels.data()), 16, 8, 64}, 4, 4));
    std::vector<uint32_t> bigger(32 * 16, 0xFF0000FF);  // a new size makes a new texture
    EXPECT_TRUE(PresentWindowFrame(window, {reinterpret_cast<const uint8_t*>(bigger.data()), 32, 16, 128}, 0, 0));
    EXPECT_TRUE(FillWindowBlack(window));
    DesktopDisplayInfo desktop;
    EXPECT_TRUE(GetDesktopDisplayInfo(&desktop));
    EXPECT_GT(desktop.width, 0);
}

// Around a frame smaller than the window (or hanging over its edges) the
// window shows black on every side, whatever the surface held before; the
// frame itself is shown as it is.
TEST_F(SdlEvents, AFrameIsShownWithBlackOnEverySideItLeavesOpen) {
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(sdlId));
    ASSERT_NE(surface, nullptr);
    auto colourAt = [&](int x, int y) {
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
        uint32_t value = 0;
        std::memcpy(&value, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    };
    struct Case {
        int destX, destY;
        std::vector<std::pair<int, int>> black, green;
    };
    const Case cases[] = {
        // 16 x 8 at (4, 4) in 64 x 32: bands above, below, left and right.
        {4, 4, {{0, 0}, {63, 31}, {3, 5}, {20, 5}, {5, 12}, {5, 3}}, {{4, 4}, {19, 11}}},
        // Over the top-left corner: only the right and the bottom are left open.
        {-4, -4, {{12, 0}, {0, 4}, {63, 31}}, {{0, 0}, {11, 3}}},
    };
    std::vector<uint32_t> pixels(16 * 8, 0xFF00FF00);
    for (const Case& c : cases) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
        ASSERT_TRUE(
            PresentWindowFrame(window, {reinterpret_cast<const uint8_t*>(pixels.data()), 16, 8, 64}, c.destX, c.destY));
        for (auto [x, y] : c.black) EXPECT_EQ(colourAt(x, y), 0u) << x << "," << y << " of a frame at " << c.destX;
        for (auto [x, y] : c.green) EXPECT_EQ(colourAt(x, y), 0x00FF00u) << x << "," << y << " of a frame at " << c.destX;
    }
}

// The game sees a button held on the desktop before SDL has read its press:
// a popup opened then finds the very press that opened it still queued. That
// press is not a click elsewhere that closes the popup at once; the keys after
// it choose, and the game's window gets the press once the popup is gone.
TEST_F(SdlEvents, APopupOpenedByAPressStillQueuedStaysOpen) {
    MenuHandle popup = CreatePlatformMenu();
    MenuItem item;
    item.text = "Next";
    item.id = 31;
    InsertPlatformMenuItem(popup, 0, item);
    item.text = "Quit";
    item.id = 33;
    InsertPlatformMenuItem(popup, 1, item);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = sdlId;
    press.button.button = SDL_BUTTON_RIGHT;
    press.button.state = SDL_PRESSED;
    press.button.x = 20;
    press.button.y = 10;
    SDL_PushEvent(&press);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = sdlId;
    key.key.keysym.sym = SDLK_DOWN;
    SDL_PushEvent(&key);
    key.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&key);
    EXPECT_EQ(TrackPlatformPopupMenu(popup, 10, 10, window), 31u) << "the opening press closed the popup";
    // What the closed list windows left queued is taken too.
    for (int i = 0; i < 8 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0; ++i)
        PumpWindowMessages();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{WM_RBUTTONDOWN}));
    DestroyPlatformMenu(popup);
}

}  // namespace
