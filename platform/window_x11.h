// What SDL has no call for, done through the X11 window behind an SDL window:
// stacking below other windows, window shapes and windows of other programs.
// Every function answers false (0 for an id) when the window system is not
// X11, unless it says otherwise.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window_system.h"

struct SDL_Window;
struct SDL_SysWMmsg;

bool X11RestackWindow(SDL_Window* window, WindowStacking stacking, SDL_Window* reference);
bool X11ShapeWindow(SDL_Window* window, const std::vector<ShapeRect>& rects);
// Whether `nativeId` names an existing X11 window on SDL's display.
bool X11WindowExists(uint64_t nativeId);
// Destroys the SDL wrapper of another program's window; X errors from a window
// that is already gone are swallowed instead of ending the process.
void X11DestroyForeignWrapper(SDL_Window* window);

// Maps the window (raised) or withdraws it, without waiting for the server's
// news of it, and without the keyboard focus: SDL gives the focus to every
// window it shows where no window manager decides, and a menu's list must
// leave it with the window the menu belongs to (where the system is not X11,
// the caller shows the window through SDL).
bool X11MapWindow(SDL_Window* window);
bool X11WithdrawWindow(SDL_Window* window);
// Whether the server shows the window (it and every window above it mapped),
// asked with a round trip, which also brings in the connection's news so far
// for SDL's next read.
bool X11WindowViewable(SDL_Window* window, bool* viewable);
// Waits up to `milliseconds` for the server to show the window; true once
// it does, false after the bound.
bool X11AwaitViewable(SDL_Window* window, int milliseconds);

// Says which functions the window's frame offers: moving, minimising and
// closing always, a handle to drag its size when `resizable`, maximising when
// `maximizable` (a window without the handle may still be maximised from the
// frame).
bool X11SetFrameFunctions(SDL_Window* window, bool resizable, bool maximizable);

// Where the top-left corner of the window's frame (of the window itself where
// no window manager framed it) stands on the screen as the X server has it
// now. `known` is false when the window is gone, and with `normalOnly` while
// it is not shown, or while the window manager holds it maximised, full
// screen or minimised.
bool X11ReadFramePlace(SDL_Window* window, bool normalOnly, bool* known, int* x, int* y);

// Watches the X connection behind the window, so that losing the display, or
// an error of a request nobody trapped, is noted (platform/display_loss.h)
// instead of ending the process inside Xlib.
void X11WatchDisplayConnection(SDL_Window* window);
// Whether an X error (its error and request codes) only says that a request
// lost a race with the window manager and changed nothing, so the game runs
// on: a window is given the keyboard once it is seen mapped (SDL does so after
// a show or a change of its frame), and the window manager may unmap it
// before the request arrives. Every other error ends the game.
bool X11ErrorIsALostRace(int errorCode, int requestCode);
// Takes the errors still on their way on the watched connection and stops
// watching it; runs before SDL closes the connection.
void X11ForgetDisplayConnection();
// Whether the X11 window behind the SDL window no longer exists (another
// program destroyed it). SDL must then not be asked to show or hide it: it
// would wait for ever for the server's news of that window.
bool X11NativeWindowGone(SDL_Window* window);
// The same, asked before SDL waits for news of the window (showing or hiding
// it), where no error need have come yet: the window may have gone while
// nothing asked about it (a box was open). A window gone is noted as an error
// nobody trapped, so the game ends.
bool X11WindowDestroyedFromOutside(SDL_Window* window);
// Whether the display still answers on the watched connection (a round trip):
// false once it is known lost, and when the round trip finds it gone, which
// is then noted as any loss. True where nothing is watched (not X11).
bool X11DisplayAnswers();
// After the dialog toolkit opened its own connection (`toolkit`, its Xlib
// display): the watch above holds again for the game's connection, and a loss
// of the toolkit's is noted as the game's is. No-op where the system is not
// X11.
void X11WatchToolkitConnection(void* toolkit);

// Whether SDL's X connection may hold news: the server sent something, Xlib
// holds events read already, or requests went out since SDL last read the
// connection empty. Neither of the last two covers the other: a look into the
// queue (XPending and the like) reads events without a request, and a request
// still in Xlib's buffer has reached neither the server nor the socket (and
// waiting for a reply reads whatever came before it). SDL reads the
// connection at every look for events, and finding nothing there costs Xlib
// four failed reads: a waiting game looks every frame. True until the
// connection is followed, and when the system is not X11.
bool X11ConnectionMayHaveNews();
// Follows the connection behind the window (SDL has one for all its windows).
void X11FollowConnection(SDL_Window* window);
// SDL has just read everything the followed connection held.
void X11NoteConnectionRead();
// Forgets the followed connection and what was read of it: it ends with the
// window system.
void X11ForgetConnectionReads();

// A window's place and size, kept while it fills the screen on an X server
// without a window manager.
struct X11WindowGeometry {
    bool active = false;
    int x = 0, y = 0, width = 0, height = 0;
};
// Where the window is now, as the X server places it; width 0 when unknown.
// Read before full screen moves the window to its monitor's corner.
X11WindowGeometry X11WindowPlace(SDL_Window* window);
// With no window manager to honour SDL's full screen, moves and sizes the
// window over the given monitor rectangle itself and keeps `before` (its place
// before the switch began) in `saved` as the way back; false when a window
// manager does it.
bool X11FillScreenWhenUnmanaged(SDL_Window* window, int x, int y, int width, int height,
                                const X11WindowGeometry& before, X11WindowGeometry* saved);
// Puts a window filled by the call above back where it was.
void X11RestoreAfterUnmanagedFullScreen(SDL_Window* window, X11WindowGeometry* saved);

// The state the window manager holds the window in (maximised in both
// directions; minimised), asked of the X server.
bool X11ReadState(SDL_Window* window, bool* maximized, bool* minimized);
// Asks the window manager for that state as any client does (a window it
// does not manage is mapped in it).
bool X11AskState(SDL_Window* window, bool maximized, bool minimized);
// Takes a minimised window out of the window manager's full-screen state
// (SDL asks that only of a mapped window).
void X11LeaveFullScreenState(SDL_Window* window);
// Takes a window the window manager shows in its normal state (not
// minimised) out of its full-screen state where it holds it so; whether it
// did (asked it to).
bool X11LeaveFullScreenStateShown(SDL_Window* window);
// Whether a window manager runs on the window's display.
bool X11ManagesState(SDL_Window* window);
// The number the next request on the window's connection goes out with; an
// event the server sent after taking that request carries it or a higher one.
uint64_t X11NextRequest(SDL_Window* window);
// Whether a mouse button is held down on the display; `overWindow`: whether
// the pointer is over the window's own frame (the window itself where
// nothing frames it) and not over another window on top of it.
bool X11PointerButtonHeld(SDL_Window* window, bool* overWindow);
// The client size the X server gives the shown window now; false while it is
// not shown.
bool X11ReadClientSize(SDL_Window* window, int* width, int* height);
// Tells SDL the window's size as the server has it, as the server would
// (the window manager is asked nothing). SDL then reports it, after a
// report of width 0 that the caller drops.
bool X11TellOwnSize(SDL_Window* window, int width, int height);
// News of a window's state or geometry, from an X event SDL passes on as a
// system event: the window it tells of, the event's number, whether the
// state properties changed, whether it tells of the geometry, and whether
// the window was mapped or put into another parent (a window manager's
// frame).
struct X11News {
    uint64_t window = 0, serial = 0;
    bool stateChanged = false, configured = false, reframed = false;
};
// Whether `message` is such news (its configuration, its mapping or
// reparenting, its state properties or its frame's extents).
bool X11WindowNews(const SDL_SysWMmsg* message, X11News* news);
// Has the server tell this program of every move of the frame the window
// manager put the window in (the outermost window holding it): a desktop may
// move its frame without a word to the window inside (openbox's animation of
// a window coming back from the taskbar ends so). The frame's id, 0 where
// nothing frames the window.
uint64_t X11FollowFrame(SDL_Window* window);
// Where the window's client area stands on the screen as the X server has it
// now; false when it cannot tell.
bool X11ReadClientPlace(SDL_Window* window, int* x, int* y);
// The X11 window behind an SDL window.
uint64_t X11NativeWindowId(SDL_Window* window);
