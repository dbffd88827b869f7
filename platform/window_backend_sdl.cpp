// The SDL backend: real windows whose finished frames are copied one to one
// into the window's own surface (the engine's CPU does every scaling before
// this point, so no renderer is needed: a renderer would load the desktop's 3D
// driver, which on a machine without a graphics card is a software one that
// holds more memory than all the rest of the game).
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/aligned_blocks.h"
#include "platform/box_children.h"
#include "platform/display_loss.h"
#include "platform/glyph_rasterizer.h"
#include "platform/menu_painting.h"
#include "platform/menu_tracking.h"
#include "platform/session_bus.h"
#include "platform/termination_signals.h"
#include "platform/text_encoding.h"
#include "platform/virtual_keys.h"
#include "platform/window_desktop_state.h"
#include "platform/window_internal.h"
#include "platform/window_x11.h"

namespace {

constexpr const char* kHandleKey = "qorvel.window";

// A picture kept to be shown again: the desktop may lose the window's contents
// and a movie picture goes away from over the frame.
struct KeptPicture {
    // Rows of `width` pixels; the block is kept from picture to picture while
    // it is large enough.
    AlignedBlock pixels;
    int width = 0;
    int height = 0;
    SDL_Rect dest{};
    bool shown = false;
};

struct SdlWindowData {
    SDL_Window* window = nullptr;
    uint64_t x11Window = 0;  // the X11 window behind it; 0 when the system is not X11
    uint64_t x11Frame = 0;   // the window manager's frame around it, followed (see TakeServerNews); 0 for none
    bool drawn = false;  // something (a frame or black) was shown
    KeptPicture frame;
    // A movie picture drawn over the frame while a movie plays.
    KeptPicture movie;
    KeptPicture strip;  // the menu bar's strip, drawn above the picture
    X11WindowGeometry unmanagedFullScreen;  // the way back from full screen without a window manager
    // Shown by the engine and to take the keyboard once the server tells
    // the window is mapped (see SetShown).
    bool keyboardWhenMapped = false;
    bool frameHeld = false;  // a button held on its frame, not yet seen let go (see PlayerDragging)
};

// Files dropped on a window arrive one event at a time, between a begin and a
// complete event; they are handed on as one list.
struct PendingDrop {
    WindowHandle window = 0;
    std::vector<std::string> files;
};
PendingDrop gDrop;
// The window in which Alt went down with no other key or click since (0: none):
// releasing it there opens the window's menu bar.
WindowHandle gAltAlone = 0;
// Set once a window destroyed from outside was left to SDL (see DestroyWindow).
bool gWindowLeftToSdl = false;
// News the backend tells itself (see AdoptClientSize), handed out first at
// the next look for events.
std::vector<HostEvent> gOwnNews;

// SDL is asked to read the window system only when it may have news (see
// SdlMayHaveNews). Times are SDL's milliseconds.
bool gEverRead = false;
uint32_t gLastRead = 0;       // when SDL last read it
uint32_t gLastHostEvent = 0;  // when SDL last passed on an X event
// SDL acts on some news later than it reads it: it reports a change of the
// keyboard focus 200 ms after the server's.
constexpr uint32_t kSdlLateNewsMs = 500;
// What SDL does by the clock alone, with no news at all: while the screen
// saver is held off, it tells the desktop the user is still there every 30 s
// (as it reads the window system), so it reads at least this often then.
constexpr uint32_t kKeepAliveReadMs = 10000;
// How long a show waits for the desktop to map the window (see SetShown).
constexpr int kMapWaitMs = 2000;

SdlWindowData& Data(PlatformWindow& window) { return *static_cast<SdlWindowData*>(window.backendData); }

bool CurrentVideoDriverIsNotX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || SDL_strcmp(driver, "x11") != 0;
}

bool IsAltKey(SDL_Scancode code) { return code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_RALT; }

bool IsInvisibleDriver(const char* driver) {
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

// True when SDL_VIDEODRIVER names `driver` (it may hold a comma-separated list).
bool DriverChosenByName(const char* driver) {
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (!chosen) return false;
    const size_t length = std::strlen(driver);
    for (const char* p = chosen; *p;) {
        const char* end = std::strchr(p, ',');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n == length && SDL_strncasecmp(p, driver, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

// The game's windows take no typed text (text is typed in dialogs, which have
// an input method of their own), yet SDL opens the X input method as its video
// starts, and libX11 then reads the locale's whole Compose table: about 13 ms
// of every start. While SDL starts, the table named is an empty one; after
// it, the variable is as it was, so nothing the game starts later sees it.
bool StartSdlVideo() {
    // The font listing reads the environment that is changed here.
    AwaitInstalledFontListing();
    const char* named = std::getenv("XCOMPOSEFILE");
    const std::optional<std::string> previous = named ? std::optional<std::string>(named) : std::nullopt;
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    // SDL connects to the session bus as its video starts; where there is none
    // it must not start one that outlives the game.
    const bool started =
        RunWithoutSessionBusLaunch([] { return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; });
    if (previous)
        setenv("XCOMPOSEFILE", previous->c_str(), 1);
    else
        unsetenv("XCOMPOSEFILE");
    return started;
}

// The X server's news of the game's windows (every X event reaches this
// filter as a system event) stays queued for TakeEvents where it tells of a
// window's state or geometry, in its order among SDL's own events; the rest
// stops here.
int KeepWindowNews(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) return 1;
    gLastHostEvent = SDL_GetTicks();
    X11News news;
    return X11WindowNews(event->syswm.msg, &news) ? 1 : 0;
}

bool Start() {
    // The engine handles the terminating signals itself (platform/termination_signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!StartSdlVideo()) {
        std::fprintf(stderr, "qorvel: no display: %s\n", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to a driver that shows nothing, and the
    // game would run on for ever unseen. Only a run that asked for such a
    // driver by name (tests do) gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && IsInvisibleDriver(driver) && !DriverChosenByName(driver)) {
        std::fprintf(stderr, "qorvel: no display found (DISPLAY and WAYLAND_DISPLAY name no reachable display); "
                             "the game needs a desktop to show its window on\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // On X11 window surfaces are the server's own images (shared memory), not
    // textures of a 3D renderer. Drivers without images of their own keep
    // SDL's choice.
    if (!CurrentVideoDriverIsNotX11()) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetEventFilter(KeepWindowNews, nullptr);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    ResetDisplayConnectionLoss();
    X11ForgetConnectionReads();
    gWindowLeftToSdl = false;
    gOwnNews.clear();
    gDrop = {};
    gAltAlone = 0;
    gEverRead = false;
    gLastRead = gLastHostEvent = 0;
    return true;
}

void Stop() {
    gDrop = {};
    SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    SDL_SetEventFilter(nullptr, nullptr);
    X11ForgetConnectionReads();
    // With the display gone SDL's own teardown would wait for ever for the
    // server to confirm its windows are unmapped; the process ends instead.
    if (DisplayConnectionLost()) return;
    X11ForgetDisplayConnection();
    // SDL's teardown would destroy the windows left to it, and wait as well.
    if (gWindowLeftToSdl) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// A window sizable only for its maximise box has dragging its edges taken off
// its frame's functions.
void ApplyFrameFunctions(SDL_Window* sdl, const WindowStyle& style) {
    if (style.bordered) X11SetFrameFunctions(sdl, style.resizable, style.resizable || style.maximizeBox);
}

uint32_t StyleFlags(const WindowStyle& style) {
    uint32_t flags = 0;
    if (!style.bordered) flags |= SDL_WINDOW_BORDERLESS;
    if (HostSizable(style)) flags |= SDL_WINDOW_RESIZABLE;
    if (style.skipTaskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (style.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    return flags;
}

bool CreateWindow(PlatformWindow& window) {
    std::string title = SjisToUtf8(window.title);
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), window.x, window.y, window.clientWidth,
                                       window.clientHeight, SDL_WINDOW_HIDDEN | StyleFlags(window.style));
    if (!sdl) {
        std::fprintf(stderr, "qorvel: window not created: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowData(sdl, kHandleKey, reinterpret_cast<void*>(static_cast<uintptr_t>(window.handle)));
    X11WatchDisplayConnection(sdl);
    X11FollowConnection(sdl);
    ApplyFrameFunctions(sdl, window.style);
    auto* data = new SdlWindowData;
    data->window = sdl;
    data->x11Window = X11NativeWindowId(sdl);
    window.backendData = data;
    return true;
}

// Whether another program destroyed the window behind `sdl`; only asked after
// an X error nobody trapped, which such a window always causes first.
bool DestroyedFromOutside(SDL_Window* sdl) { return UnexpectedDisplayErrorSeen() && X11NativeWindowGone(sdl); }

void DestroyWindow(PlatformWindow& window) {
    SdlWindowData* data = &Data(window);
    // Hiding a window waits for the server to report it unmapped: with the
    // display gone, or the window destroyed by another program, that never
    // comes, so the dead window is left to SDL.
    if (!DisplayConnectionLost()) {
        if (window.foreignId)
            X11DestroyForeignWrapper(data->window);
        else if (DestroyedFromOutside(data->window))
            gWindowLeftToSdl = true;
        else
            SDL_DestroyWindow(data->window);
    }
    delete data;
    window.backendData = nullptr;
}

// Raises the window, which asks the window manager for the keyboard; without
// one nothing gives the window the keyboard, so it takes it itself.
void TakeKeyboard(SDL_Window* sdl) {
    SDL_RaiseWindow(sdl);
    if (!X11ManagesState(sdl)) SDL_SetWindowInputFocus(sdl);
}

// The server tells that a window the engine showed is mapped: only now can
// it be given the keyboard (SDL raises and activates only a window it knows
// shown), and only now does the desktop show its frame's normal place.
void TakeMapNews(WindowHandle handle) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window || !window->backendData || !window->shown || window->foreignId) return;
    SdlWindowData& data = Data(*window);
    NoteNormalFramePlace(*window);
    if (!data.keyboardWhenMapped) return;
    data.keyboardWhenMapped = false;
    TakeKeyboard(data.window);
}

void SetShown(PlatformWindow& window, bool shown) {
    if (DisplayConnectionLost()) return;  // nothing to show on; hiding would wait for ever
    // The same for a window that is gone, though nothing may have asked about
    // it since (a box was open when another program destroyed it).
    if (X11WindowDestroyedFromOutside(Data(window).window)) return;
    SdlWindowData& data = Data(window);
    // SDL's show maps the window and then waits, without a bound, for the
    // server to tell it is mapped: a window manager may hold the window back,
    // answer late, or keep it in the taskbar, and the game would stand still
    // meanwhile. SDL also drops a show its idea of the window says is done (a
    // window hidden a moment ago may still be shown to it), and hides only a
    // window that is mapped (not one the desktop minimised). So the window is
    // mapped, and always withdrawn, directly; the map is news the server tells
    // when the desktop has done it, and SDL counts the window shown from then,
    // as it does a map the desktop made. Most desktops map it at once, so the
    // show waits a moment for that, and the game goes on as it was: the
    // engine's next requests (a place, a size) reach a window the desktop
    // shows, and it takes the keyboard before anything else happens.
    if (shown) {
        // A shown window takes the keyboard, as SDL gives it where no window
        // manager decides. A window manager gives none by itself to a window
        // without a taskbar button (the bare popup kind of main window), so it
        // is asked to; the full-screen menu bar leaves the keyboard with the
        // game's window, and a minimised window stays in the taskbar.
        const bool takesKeyboard = !window.barOnly && !window.wanted.minimized;
        if (X11MapWindow(data.window)) {
            data.keyboardWhenMapped = takesKeyboard;
            // (A desktop keeps a window shown minimised in its taskbar.)
            if (!window.wanted.minimized && X11AwaitViewable(data.window, kMapWaitMs)) {
                // Without a window manager the server carried out at once
                // every size or place asked of the hidden window, and told
                // nothing of one that changed nothing: they are judged by
                // what it shows now.
                if (!X11ManagesState(data.window)) NoteWindowNews(window, UINT64_MAX, true);
                SDL_PumpEvents();  // SDL reads the map
                TakeMapNews(window.handle);
            }
        } else {
            SDL_ShowWindow(data.window);
            if (takesKeyboard) SDL_RaiseWindow(data.window);
        }
    } else {
        data.keyboardWhenMapped = false;
        if (!X11WithdrawWindow(data.window)) SDL_HideWindow(data.window);
    }
}

void ApplyTitle(PlatformWindow& window) {
    SDL_SetWindowTitle(Data(window).window, SjisToUtf8(window.title).c_str());
}

void ApplyClientSize(PlatformWindow& window) {
    SDL_SetWindowSize(Data(window).window, window.clientWidth, HostHeightOf(window));
}

bool ReadClientPlace(PlatformWindow& window, int* x, int* y) {
    SDL_GetWindowPosition(Data(window).window, x, y);
    return true;
}

bool ReadClientSize(PlatformWindow& window, int* width, int* height) {
    return X11ReadClientSize(Data(window).window, width, height);
}

// SDL is told the size the server gives, as the server would tell it, so
// that it draws the window whole; the desktop is asked nothing (a request of
// the engine's may still be on its way there).
void AdoptClientSize(PlatformWindow& window, int width, int height) {
    int believedWidth = 0, believedHeight = 0;
    SDL_GetWindowSize(Data(window).window, &believedWidth, &believedHeight);
    if ((believedWidth == width && believedHeight == height) || !X11TellOwnSize(Data(window).window, width, height))
        gOwnNews.push_back({HostEvent::kResized, window.handle, width, height});
}

// SDL reports no move to the place it was last asked for, even where the
// window stood elsewhere meanwhile: the place is read back after each of the
// engine's own moves instead of waited for.
void ReadBackPosition(PlatformWindow& window) { SDL_GetWindowPosition(Data(window).window, &window.x, &window.y); }

void ApplyPosition(PlatformWindow& window) {
    SDL_SetWindowPosition(Data(window).window, window.x, window.y);
    ReadBackPosition(window);
}

void ApplyStyle(PlatformWindow& window) {
    SDL_Window* sdl = Data(window).window;
    // SDL changes the frame of a window it counts shown and then waits,
    // without a bound, for the server to show it again; the news of a hide
    // (the engine's a moment ago, or the desktop's) may not have reached it
    // yet, so it reads first what the server has told.
    bool viewable = true;
    if (!(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN) && X11WindowViewable(sdl, &viewable) && !viewable)
        SDL_PumpEvents();
    SDL_SetWindowBordered(sdl, window.style.bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(sdl, HostSizable(window.style) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(sdl, window.style.topmost ? SDL_TRUE : SDL_FALSE);
    // After SDL, which writes the frame hints again as the border changes.
    ApplyFrameFunctions(sdl, window.style);
    // The taskbar button can only be chosen when the window is made.
}

bool FrameExtra(PlatformWindow& window, int* width, int* height) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!window.style.bordered || SDL_GetWindowBordersSize(Data(window).window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    // A menu bar is part of the frame, as the desktop's own would be.
    *width = left + right;
    *height = top + bottom + MenuStripHeightOf(window);
    return true;
}

// The borders SDL keeps from the window manager's frame extents (whatever
// the style: they may lag behind a change of it): the same numbers it takes
// off a position when it moves the window, so a frame position turned into a
// client position here lands the frame where asked.
void FrameInsets(PlatformWindow& window, int* left, int* top) {
    int t = 0, l = 0, b = 0, r = 0;
    // A window that covers the screen has no frame, whatever SDL still
    // remembers of the one it had.
    if (window.fullScreen || SDL_GetWindowBordersSize(Data(window).window, &t, &l, &b, &r) != 0) t = l = 0;
    *left = l;
    *top = t;
}

void Raise(PlatformWindow& window) { SDL_RaiseWindow(Data(window).window); }
void AskState(PlatformWindow& window, ShowState state) {
    if (!X11AskState(Data(window).window, state.maximized, state.minimized)) {
        // Without X11, SDL's own calls.
        SDL_Window* sdl = Data(window).window;
        if (state.minimized)
            SDL_MinimizeWindow(sdl);
        else if (state.maximized)
            SDL_MaximizeWindow(sdl);
        else
            SDL_RestoreWindow(sdl);
    }
}

// Room for `bytes` in `kept`, whose old pixels are not needed again. A new
// block is not cleared: the copy that follows writes every byte of it, and
// clearing a frame first only cost its page faults twice.
bool MakeRoom(KeptPicture& kept, size_t bytes) {
    if (kept.pixels.size() >= bytes) return true;
    kept.pixels = AlignedBlock(bytes);
    if (!kept.pixels.empty()) return true;
    kept = KeptPicture{};
    return false;
}

// Copies `picture` into `kept`; false when there is no memory for it.
bool Keep(KeptPicture& kept, const FrameView& picture, int destX, int destY) {
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    if (!MakeRoom(kept, rowBytes * static_cast<size_t>(picture.height))) return false;
    for (int row = 0; row < picture.height; ++row)
        std::memcpy(kept.pixels.data() + rowBytes * static_cast<size_t>(row),
                    picture.pixels + static_cast<size_t>(picture.pitch) * static_cast<size_t>(row), rowBytes);
    kept.width = picture.width;
    kept.height = picture.height;
    kept.dest = {destX, destY, picture.width, picture.height};
    kept.shown = true;
    return true;
}

// Copies a kept picture into the window surface as it is: the engine's pixels
// are B, G, R, A bytes (ARGB8888 on a little-endian machine), and the alpha
// byte is not a transparency here.
bool Draw(SDL_Surface* surface, KeptPicture& picture) {
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), picture.width, picture.height, 32,
                                                             picture.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source) return false;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect dest = picture.dest;  // the blit clips it
    const bool drawn = SDL_BlitSurface(source, nullptr, surface, &dest) == 0;
    SDL_FreeSurface(source);
    return drawn;
}

bool Covers(const KeptPicture& picture, const SDL_Surface* surface) {
    return picture.shown && picture.dest.x <= 0 && picture.dest.y <= 0 &&
           picture.dest.x + picture.width >= surface->w && picture.dest.y + picture.height >= surface->h;
}

// Paints black the parts of the surface the kept frame does not cover. Only
// those: the frame is drawn over the rest at once, and a first fill of the
// whole surface would touch every page of a picture the size of the window.
bool FillAroundFrame(SDL_Surface* surface, const KeptPicture& frame) {
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    SDL_Rect covered{};
    const SDL_Rect whole{0, 0, surface->w, surface->h};
    if (!frame.shown || !SDL_IntersectRect(&frame.dest, &whole, &covered)) return SDL_FillRect(surface, nullptr, black) == 0;
    const int right = covered.x + covered.w, bottom = covered.y + covered.h;
    const SDL_Rect bands[] = {
        {0, 0, surface->w, covered.y},                          // above
        {0, bottom, surface->w, surface->h - bottom},            // below
        {0, covered.y, covered.x, covered.h},                    // left
        {right, covered.y, surface->w - right, covered.h},       // right
    };
    bool ok = true;
    for (const SDL_Rect& band : bands)
        if (band.w > 0 && band.h > 0) ok = SDL_FillRect(surface, &band, black) == 0 && ok;
    return ok;
}

// Shows the kept frame where it was last put, black around it (or all black),
// the menu bar's strip above it and the movie picture over it.
bool ShowAgain(SdlWindowData& data) {
    SDL_Surface* surface = SDL_GetWindowSurface(data.window);
    if (!surface) {
        std::fprintf(stderr, "qorvel: the window cannot be drawn into: %s\n", SDL_GetError());
        return false;
    }
    data.drawn = true;
    bool ok = true;
    if (!Covers(data.frame, surface)) ok = FillAroundFrame(surface, data.frame);
    if (data.strip.shown) ok = Draw(surface, data.strip) && ok;
    if (data.frame.shown) ok = Draw(surface, data.frame) && ok;
    if (data.movie.shown) ok = Draw(surface, data.movie) && ok;
    return SDL_UpdateWindowSurface(data.window) == 0 && ok;
}

bool Present(PlatformWindow& window, const FrameView& frame, int destX, int destY) {
    SdlWindowData& data = Data(window);
    if (!Keep(data.frame, frame, destX, destY + MenuStripHeightOf(window))) return false;
    return ShowAgain(data);
}

bool FillBlack(PlatformWindow& window) {
    SdlWindowData& data = Data(window);
    data.frame.shown = false;
    return ShowAgain(data);
}

bool PresentMovie(PlatformWindow& window, const FrameView& picture, int destX, int destY) {
    SdlWindowData& data = Data(window);
    if (!Keep(data.movie, picture, destX, destY + MenuStripHeightOf(window))) return false;
    return ShowAgain(data);
}

void ClearMovie(PlatformWindow& window) {
    SdlWindowData& data = Data(window);
    const bool wasShown = data.movie.shown;
    data.movie = KeptPicture{};
    if (wasShown && data.drawn) ShowAgain(data);
}

void TranslateWindowEvent(const SDL_WindowEvent& e, std::vector<HostEvent>& out) {
    WindowHandle handle = HandleOfSdlWindowId(e.windowID);
    if (!handle) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: out.push_back({HostEvent::kCloseRequest, handle}); break;
        case SDL_WINDOWEVENT_SHOWN: TakeMapNews(handle); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back({HostEvent::kFocusGained, handle}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            gAltAlone = 0;
            out.push_back({HostEvent::kFocusLost, handle});
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            ShowSdlWindowAgain(handle);
            out.push_back({HostEvent::kExposed, handle});
            break;
        case SDL_WINDOWEVENT_MOVED:
            out.push_back({HostEvent::kMoved, handle, e.data1, e.data2});
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // (Width 0: the first half of a size told to SDL by AdoptClientSize.)
            if (e.data1 > 0 && e.data2 > 0) out.push_back({HostEvent::kResized, handle, e.data1, e.data2});
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            // Where the server's news cannot be read, SDL's idea of it.
            if (CurrentVideoDriverIsNotX11())
                out.push_back({e.event == SDL_WINDOWEVENT_MINIMIZED   ? HostEvent::kMinimized
                               : e.event == SDL_WINDOWEVENT_MAXIMIZED ? HostEvent::kMaximized
                                                                      : HostEvent::kRestored,
                               handle});
            break;
        default: break;
    }
}

// Whether SDL should read the window system now. Reading an X connection that
// holds nothing costs Xlib four failed reads, and a waiting game would pay
// them every frame; SDL reads when the connection may hold news, while it may
// still owe news of its own, and for its screen-saver keep-alive.
bool SdlMayHaveNews() {
    const uint32_t now = SDL_GetTicks();
    return !gEverRead || now - gLastHostEvent < kSdlLateNewsMs ||
           (!SDL_IsScreenSaverEnabled() && now - gLastRead >= kKeepAliveReadMs) || X11ConnectionMayHaveNews();
}

bool ReadState(PlatformWindow& window, ShowState* state) {
    return !window.foreignId && X11ReadState(Data(window).window, &state->maximized, &state->minimized);
}

// The server's news of a window: the desktop has said something of it since
// the requests it answers, and where its state changed, the state it holds
// now (read from the server: the order of SDL's own reports of a change does
// not follow the desktop's, and SDL reports a map as a restore).
//
// A desktop may move its frame without a word to the window inside (SDL
// then tells no move): the frame is followed from the moment the window is
// framed, and each move of it is news of the window's place.
void TakeServerNews(const SDL_SysWMmsg* message, std::vector<HostEvent>& out) {
    X11News news;
    if (!X11WindowNews(message, &news)) return;
    for (PlatformWindow* window : AllPlatformWindows()) {
        if (!window->backendData || window->foreignId) continue;
        SdlWindowData& data = Data(*window);
        const bool frameMoved = data.x11Frame == news.window && news.window != 0 && news.configured;
        if (!frameMoved && data.x11Window != news.window) continue;
        // Framed anew: the frame is followed from now on, and the window
        // stands where the frame put it.
        const bool reframed = !frameMoved && news.reframed;
        if (reframed) data.x11Frame = X11FollowFrame(data.window);
        int x = 0, y = 0;
        if ((frameMoved || (reframed && window->shown)) && X11ReadClientPlace(data.window, &x, &y) &&
            (x != window->x || y != window->y))
            out.push_back({HostEvent::kMoved, window->handle, x, y});
        NoteWindowNews(*window, news.serial, news.configured);
        if (frameMoved) return;
        // A window the engine took out of full screen while the desktop had
        // it minimised may come back in full screen all the same (metacity,
        // after its own maximise): the desktop is asked again.
        if (news.stateChanged && window->shown && !window->fullScreen && X11LeaveFullScreenStateShown(data.window))
            return;
        ShowState state;
        if (news.stateChanged && ReadState(*window, &state)) out.push_back(StateNewsOf(window->handle, state));
        return;
    }
}

void TakeEvents(std::vector<HostEvent>& out) {
    out.insert(out.end(), gOwnNews.begin(), gOwnNews.end());
    gOwnNews.clear();
    if (SdlMayHaveNews()) {
        SDL_PumpEvents();
        X11NoteConnectionRead();
        gEverRead = true;
        gLastRead = SDL_GetTicks();
    }
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        const size_t before = out.size();
        switch (e.type) {
            case SDL_WINDOWEVENT: TranslateWindowEvent(e.window, out); break;
            case SDL_SYSWMEVENT: TakeServerNews(e.syswm.msg, out); break;
            case SDL_KEYDOWN: {
                WindowHandle handle = HandleOfSdlWindowId(e.key.windowID);
                if (!e.key.repeat) gAltAlone = IsAltKey(e.key.keysym.scancode) ? handle : 0;
                int key = VirtualKeyFromScancode(e.key.keysym.scancode);
                if (handle && key)
                    out.push_back({HostEvent::kKeyDown, handle, key, (e.key.keysym.mod & KMOD_ALT) ? 1 : 0});
                break;
            }
            case SDL_KEYUP:
                if (IsAltKey(e.key.keysym.scancode) && gAltAlone != 0 && gAltAlone == HandleOfSdlWindowId(e.key.windowID))
                    out.push_back({HostEvent::kAltReleased, gAltAlone});
                gAltAlone = 0;
                break;
            case SDL_MOUSEMOTION:
                if (WindowHandle handle = HandleOfSdlWindowId(e.motion.windowID))
                    out.push_back({HostEvent::kMouseMove, handle, e.motion.x, e.motion.y});
                break;
            case SDL_MOUSEBUTTONDOWN: {
                gAltAlone = 0;
                WindowHandle handle = HandleOfSdlWindowId(e.button.windowID);
                int button = e.button.button == SDL_BUTTON_LEFT    ? 1
                             : e.button.button == SDL_BUTTON_RIGHT ? 2
                             : e.button.button == SDL_BUTTON_MIDDLE ? 3
                                                                    : 0;
                if (handle && button) {
                    HostEvent event{HostEvent::kMouseDown, handle, button};
                    event.x = e.button.x;
                    event.y = e.button.y;
                    out.push_back(event);
                }
                break;
            }
            case SDL_MOUSEWHEEL: {
                WindowHandle handle = HandleOfSdlWindowId(e.wheel.windowID);
                int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                if (handle && steps) {
                    HostEvent event{HostEvent::kMouseWheel, handle, steps * 120};
                    SDL_GetMouseState(&event.x, &event.y);
                    out.push_back(event);
                }
                break;
            }
            case SDL_DROPBEGIN:
                gDrop = {HandleOfSdlWindowId(e.drop.windowID), {}};
                break;
            case SDL_DROPFILE:
                if (e.drop.file) {
                    if (gDrop.window == 0) gDrop.window = HandleOfSdlWindowId(e.drop.windowID);
                    gDrop.files.emplace_back(e.drop.file);
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_DROPTEXT:
                SDL_free(e.drop.file);
                break;
            case SDL_DROPCOMPLETE:
                if (gDrop.window && !gDrop.files.empty()) {
                    HostEvent event{HostEvent::kDropFiles, gDrop.window};
                    event.files = std::move(gDrop.files);
                    out.push_back(std::move(event));
                }
                gDrop = {};
                break;
            default: break;
        }
        // What comes after a key or click that opens the menu bar stays queued
        // for the menu.
        if (out.size() > before && HostEventOpensMenuBar(out.back())) return;
    }
}

int BitsOf(const SDL_DisplayMode& mode) {
    int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    return bits == 24 ? 32 : bits;  // 24 bits of colour are 32-bit pixels to the engine
}

bool DesktopInfo(DesktopDisplayInfo* info) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    *info = {mode.w, mode.h, BitsOf(mode), mode.refresh_rate};
    return true;
}

bool WorkArea(int* x, int* y, int* width, int* height) {
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(0, &area) != 0) return false;
    *x = area.x;
    *y = area.y;
    *width = area.w;
    *height = area.h;
    return true;
}

void AllowScreenSaver(bool allowed) {
    if (allowed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

// What the window system cannot do is said once per run, not at every call.
void SayOnce(const char* what) {
    static std::set<std::string> said;
    if (!said.insert(what).second) return;
    std::fprintf(stderr, "qorvel: this window system cannot %s; the request is ignored\n", what);
}

int DisplayCount() { return std::max(0, SDL_GetNumVideoDisplays()); }

bool DisplayBoundsOf(int display, DisplayBounds* out) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(display, &r) != 0) return false;
    *out = {r.x, r.y, r.w, r.h};
    return true;
}

void DisplayModesOf(int display, std::vector<DisplayMode>& out) {
    int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) == 0)
            out.push_back({mode.w, mode.h, BitsOf(mode), mode.refresh_rate});
    }
}

// The size and place SDL now knows (the window system may have changed them).
void ReadBackPlace(PlatformWindow& window) {
    SDL_GetWindowSize(Data(window).window, &window.clientWidth, &window.clientHeight);
    ReadBackPosition(window);
}

FullScreenResult EnterFullScreen(PlatformWindow& window, int display, const DisplayMode* mode) {
    SDL_Window* sdl = Data(window).window;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) != 0) return FullScreenResult::kFailed;
    // The way back is where the window stands now, before it is moved.
    const X11WindowGeometry before = X11WindowPlace(sdl);
    // Full screen goes to the monitor the window is on.
    SDL_SetWindowPosition(sdl, bounds.x, bounds.y);
    FullScreenResult result = FullScreenResult::kDesktopMode;
    const int count = mode ? SDL_GetNumDisplayModes(display) : 0;
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(display, i, &m) != 0 || m.w != mode->width || m.h != mode->height ||
            BitsOf(m) != mode->bitsPerPixel)
            continue;
        if (SDL_SetWindowDisplayMode(sdl, &m) == 0 && SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN) == 0) {
            bounds.w = m.w;
            bounds.h = m.h;
            result = FullScreenResult::kModeSet;
        } else {
            std::fprintf(stderr, "qorvel: display mode %dx%d refused: %s\n", m.w, m.h, SDL_GetError());
        }
        break;
    }
    if (result == FullScreenResult::kDesktopMode && SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        std::fprintf(stderr, "qorvel: no full screen: %s\n", SDL_GetError());
        return FullScreenResult::kFailed;
    }
    X11FillScreenWhenUnmanaged(sdl, bounds.x, bounds.y, bounds.w, bounds.h, before,
                               &Data(window).unmanagedFullScreen);
    ReadBackPlace(window);
    return result;
}

void LeaveFullScreen(PlatformWindow& window) {
    SDL_SetWindowFullscreen(Data(window).window, 0);
    // SDL tells the window manager only of a mapped window; a minimised one
    // would come back in full screen.
    X11LeaveFullScreenState(Data(window).window);
    X11RestoreAfterUnmanagedFullScreen(Data(window).window, &Data(window).unmanagedFullScreen);
    ReadBackPlace(window);
}

void ApplySizeLimits(PlatformWindow& window) {
    SDL_Window* sdl = Data(window).window;
    SDL_SetWindowMinimumSize(sdl, std::max(1, window.minWidth), std::max(1, window.minHeight));
    // SDL knows no "no maximum": the largest size a window can have stands for it.
    constexpr int kNoLimit = 16384;
    SDL_SetWindowMaximumSize(sdl, window.maxWidth > 0 ? window.maxWidth : kNoLimit,
                             window.maxHeight > 0 ? window.maxHeight : kNoLimit);
}

bool Restack(PlatformWindow& window, WindowStacking stacking, PlatformWindow* reference) {
    if (stacking == WindowStacking::kTop) {
        SDL_RaiseWindow(Data(window).window);
        return true;
    }
    SDL_Window* other = reference && reference->backendData ? Data(*reference).window : nullptr;
    if (X11RestackWindow(Data(window).window, stacking, other)) return true;
    SayOnce("place a window below others");
    return false;
}

bool Flash(PlatformWindow& window, int, int) {
    // The count and the interval are the desktop's to choose.
    return SDL_FlashWindow(Data(window).window, SDL_FLASH_UNTIL_FOCUSED) == 0;
}

bool ApplyShape(PlatformWindow& window) {
    if (X11ShapeWindow(Data(window).window, window.shape)) return true;
    SayOnce("give a window a shape");
    return false;
}

bool AdoptForeign(PlatformWindow& window, uint64_t nativeId) {
    if (!X11WindowExists(nativeId)) {
        if (CurrentVideoDriverIsNotX11()) SayOnce("draw into another program's window");
        return false;
    }
    SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<uintptr_t>(nativeId)));
    if (!sdl) return false;
    SDL_SetWindowData(sdl, kHandleKey, reinterpret_cast<void*>(static_cast<uintptr_t>(window.handle)));
    auto* data = new SdlWindowData;
    data->window = sdl;
    window.backendData = data;
    window.shown = true;
    ReadBackPlace(window);
    return true;
}

bool ForeignAlive(PlatformWindow& window) { return X11WindowExists(window.foreignId); }

// Asked of the X server itself where there is one: SDL's own idea of the place
// and of the frame's edges follows the server's news, and while the desktop
// maximises or restores the window the two may come from different moments.
bool ReadFramePlace(PlatformWindow& window, bool normalOnly, int* x, int* y) {
    SDL_Window* sdl = Data(window).window;
    bool known = false;
    if (X11ReadFramePlace(sdl, normalOnly, &known, x, y)) return known;
    if (normalOnly && (SDL_GetWindowFlags(sdl) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED |
                                                  SDL_WINDOW_FULLSCREEN | SDL_WINDOW_HIDDEN)))
        return false;
    int left = 0, top = 0;
    FrameInsets(window, &left, &top);
    SDL_GetWindowPosition(sdl, x, y);
    *x -= left;
    *y -= top;
    return true;
}

// The backend's calls that need no window use the first window's connection
// (SDL has one for all its windows).
SDL_Window* AnySdlWindow() {
    for (PlatformWindow* window : AllPlatformWindows())
        if (window->backendData && !window->foreignId) return Data(*window).window;
    return nullptr;
}

bool ManagesState() { return X11ManagesState(AnySdlWindow()); }
uint64_t NextSerial() { return X11NextRequest(AnySdlWindow()); }
// A drag of the window's frame: a button held that was seen on the frame.
// It stays this window's drag until let go, as a frame being sized may lag
// behind the pointer; a button held anywhere else is no drag of it.
bool PlayerDragging(PlatformWindow& window) {
    SdlWindowData& data = Data(window);
    bool over = false;
    const bool held = X11PointerButtonHeld(data.window, &over);
    data.frameHeld = held && (over || data.frameHeld);
    return data.frameHeld;
}

const WindowBackendOps kSdlOps = WINDOW_BACKEND_OPS;

}  // namespace

const WindowBackendOps& SdlWindowBackend() { return kSdlOps; }

WindowHandle HandleOfSdlWindowId(uint32_t windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (!window) return 0;
    return static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(SDL_GetWindowData(window, kHandleKey)));
}

// The desktop lost the window's picture (it was covered or moved off screen):
// the last frame is shown again at once, before the engine's own repaint comes.
void ShowSdlWindowAgain(WindowHandle handle) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window || !window->backendData) return;
    SdlWindowData& data = Data(*window);
    if (data.drawn || data.strip.shown) ShowAgain(data);
}

void FocusSdlWindow(WindowHandle handle) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (window && window->backendData && window->shown) SDL_SetWindowInputFocus(Data(*window).window);
}

void SetSdlWindowStrip(PlatformWindow& window, const MenuCanvas* strip) {
    // A window that never had a strip is left alone (it may not even draw).
    if (!window.backendData || (!strip && !Data(window).strip.shown)) return;
    SdlWindowData& data = Data(window);
    data.strip = KeptPicture{};
    // Without memory for it the window goes on without its strip.
    if (strip && !strip->pixels.empty())
        Keep(data.strip,
             {reinterpret_cast<const uint8_t*>(strip->pixels.data()), strip->width, strip->height, strip->width * 4},
             0, 0);
    // A hidden window that has shown nothing yet gets its strip with its first
    // picture, or when the desktop asks for its contents as it maps it: drawn
    // now, the strip would go to a window nobody sees, and the start-up would
    // make the window's surface for it before the first frame is even composed.
    if (!window.shown && !data.drawn) return;
    ShowAgain(data);
}

WindowHandle BoxOwnerWindow() {
    PlatformWindow* owner = nullptr;
    for (PlatformWindow* window : AllPlatformWindows()) {
        if (!window->shown || window->destroying || !window->backendData || window->barOnly) continue;
        if (window->focused) return window->handle;
        if (!owner) owner = window;
    }
    return owner ? owner->handle : 0;
}

uint64_t NativeIdOfWindow(WindowHandle handle) {
    PlatformWindow* window = FindPlatformWindow(handle);
    return window && window->backendData ? X11NativeWindowId(Data(*window).window) : 0;
}

// The desktop's own choice when a box goes need not be the game: a window
// manager may give the keyboard to a window of its own when the window that
// had it goes away, as openbox does where the game's window has no taskbar
// button. The game asks for it as a window being activated does; the box is
// gone from the server before this (its toolkit waited for that), so the
// desktop takes the request after it has dealt with the box's going.
// Without a window manager nothing gives it back at all: the server lets
// the keyboard fall to whatever window lies under the pointer, whose keys
// SDL, knowing no window with the keyboard, passes on for none.
void ReturnKeyboardAfterBox(WindowHandle handle) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window || !window->backendData || !window->shown || window->destroying || window->held.minimized) return;
    TakeKeyboard(Data(*window).window);
}

int ShowSdlMessageBox(const std::string& captionUtf8, const std::string& textUtf8, DialogIcon icon,
                      const std::vector<MessageBoxButton>& buttons, WindowHandle owner) {
    std::vector<SDL_MessageBoxButtonData> data;
    for (const MessageBoxButton& b : buttons) {
        uint32_t flags = 0;
        if (b.returnKey) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (b.escapeKey) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back({flags, b.answer, b.utf8Text});
    }
    uint32_t flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (icon) {
        case DialogIcon::kError: flags |= SDL_MESSAGEBOX_ERROR; break;
        case DialogIcon::kWarning: flags |= SDL_MESSAGEBOX_WARNING; break;
        case DialogIcon::kInformation:
        case DialogIcon::kQuestion: flags |= SDL_MESSAGEBOX_INFORMATION; break;
        case DialogIcon::kNone: break;
    }
    PlatformWindow* parent = FindPlatformWindow(owner);
    SDL_Window* parentWindow = parent && parent->backendData ? Data(*parent).window : nullptr;
    SDL_MessageBoxData box{flags, parentWindow, captionUtf8.c_str(), textUtf8.c_str(), static_cast<int>(data.size()),
                           data.data(), nullptr};
    int chosen = -1;
    BoxChildrenEndWithUs tied;
    // A terminating signal ends the box's child (see EndBoxChildren): the box
    // then counts as closed without a choice. One that came before the box
    // keeps it from opening.
    if (TerminationSignalArrived()) return -1;
    const int shown = SDL_ShowMessageBox(&box, &chosen);
    if (TerminationSignalArrived()) return -1;
    if (shown != 0) {
        std::fprintf(stderr, "qorvel: the message box cannot be shown: %s\n", SDL_GetError());
        return -2;
    }
    return chosen;
}
