// What the X server itself shows, asked on a connection of the test's own, so
// that a toolkit's idea of its windows does not count.
#pragma once

// Whether the server on DISPLAY shows a mapped top-level window of exactly this size.
bool ServerShowsTopLevelOfSize(int width, int height);
// Whether it shows a mapped top-level window with exactly this place and size.
bool ServerShowsTopLevelAt(int x, int y, int width, int height);

// A top-level window as the X server and its window manager hold it, found by
// its title (the first window of that name). Positions are root coordinates.
struct ServerWindowState {
    bool found = false;
    bool mapped = false;
    int clientX = 0, clientY = 0, clientWidth = 0, clientHeight = 0;
    // The frame the window manager draws around the client (_NET_FRAME_EXTENTS;
    // all 0 without one).
    bool hasFrameExtents = false;
    int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    int wmState = -1;           // WM_STATE: 1 normal, 3 minimised, -1 none (no window manager, or withdrawn)
    bool maximized = false;     // _NET_WM_STATE holds both maximised states
    bool fullScreen = false;    // _NET_WM_STATE holds the full-screen state
    bool maximizeOffered = false;  // _NET_WM_ALLOWED_ACTIONS offers maximising
    // The client sizes the window asks to be held between (WM_NORMAL_HINTS; 0 when it asks none).
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    int FrameX() const { return clientX - frameLeft; }
    int FrameY() const { return clientY - frameTop; }
};
bool ReadServerWindow(const char* title, ServerWindowState* out);
// Asks the window manager to maximise the window or to restore it, the way
// its frame button, its menu or a pager asks (a _NET_WM_STATE message).
bool AskWindowManagerToMaximize(const char* title, bool maximize);
// Asks the window manager to minimise the window, the way its frame button
// asks (a WM_CHANGE_STATE message), or to bring it back, the way a taskbar
// does (a _NET_ACTIVE_WINDOW message).
bool AskWindowManagerToMinimize(const char* title, bool minimize);

// SDL's own connection to the X server, the one its windows live on: the
// requests it has sent so far, and its descriptor. 0 and -1 while no SDL
// window exists on X11.
unsigned long SdlConnectionRequests();
int SdlConnectionDescriptor();
// A round trip on SDL's connection: every event its earlier requests caused
// has then been read into its queue.
void SyncSdlConnection();

// The work area the window manager announces (_NET_WORKAREA, its first
// desktop), or the whole screen where none is announced.
bool ReadWorkArea(int* x, int* y, int* width, int* height);
// The X id of the first window with this title; 0 when there is none.
unsigned long FindServerWindow(const char* title);
// The window that `window` says it belongs to (WM_TRANSIENT_FOR); 0 for none.
unsigned long ReadTransientFor(unsigned long window);
// Whether the keyboard focus lies on `window` or on a window inside it.
bool ServerFocusIsIn(unsigned long window);

// Whether SDL counts the window with this title shown (its own flags, which it
// sets from the server's news of the map); false when SDL has no such window.
bool SdlCountsWindowShown(const char* title);
// Whether the X server shows `window` mapped (viewable).
bool ServerWindowMapped(unsigned long window);

// A window manager of the test's own, in this process: it takes every request
// to map a top-level window of the display (it redirects the root's
// substructure) and carries none out until the test lets it, as a desktop
// that holds a window back, or answers very late, does; sizes and places are
// carried out as asked. False when the display cannot be reached or another
// client (a real window manager) redirects it already.
bool StartHoldingMaps();
// Whether a request to map `window` has come and is held.
bool MapHeld(unsigned long window);
// Maps the held window, as the window manager finally does.
void LetHeldMapThrough(unsigned long window);
// Lets the display go (maps still held are dropped).
void StopHoldingMaps();

// A frame of the test's own put around `window`, as a window manager frames
// a window: the frame at x,y on the screen, the window inside it at
// left,top. The frames live on a connection the test keeps open until
// ReleaseServerFrames (the windows inside then go back to the root). 0 when
// it cannot be made.
unsigned long FrameServerWindow(unsigned long window, int x, int y, int left, int top);
// Moves such a frame: the window inside moves with it and its client hears
// nothing of it (as after a desktop's animation of its frame).
bool MoveServerFrame(unsigned long frame, int x, int y);
void ReleaseServerFrames();
// Where the server shows `window`'s top-left corner on the screen.
bool ReadServerWindowPlace(unsigned long window, int* x, int* y);
