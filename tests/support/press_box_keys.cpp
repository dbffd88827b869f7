// The player answering a box on DISPLAY with keys, from a process of its own:
// an X connection opened inside the game's process while its toolkit holds the
// server (GTK does as it first opens) would wait for the server while holding
// Xlib's process-wide lock, which the toolkit then needs, and both would wait
// for ever. One connection does every look and every press: an X client
// program started for each of them (xdotool, xprop, xwininfo) took more
// processor time than the box itself, several times over, and on a busy
// machine that time is what the test waited for.
//
// Waits for the mapped window named TITLE (its UTF-8 name, _NET_WM_NAME) until
// it has the keyboard, focusing it where no desktop gives it, and prints
//   frame X Y WIDTH HEIGHT box WIDTH HEIGHT area X Y WIDTH HEIGHT
// the top-level window that holds the box (the desktop's frame, or the box
// itself without a window manager), borders included, the box's own size, and
// the work area the desktop announces (_NET_WORKAREA; the whole screen without
// one). Then presses each KEY (a key name such as Return) once, in order, and
// the last one again and again until the box is gone: a box that has just got
// the keyboard may not take the first key yet, so only the last key may be one
// that a lost press must not change. A press and its release go to the server
// together (XTest), so its key repeat never fires in between. Each wait lasts
// at most LIMIT seconds, more on a busy machine (the factor time_scale.sh
// gives); a server that stops answering ends the program after both waits.
// Exits 0 once the box is gone, 1 when no box came, 2 when it stayed, 3 when
// the server stopped answering, 64 for wrong arguments.
// usage: press_box_keys TITLE LIMIT KEY...
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/x11_reading.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a wait looks again, and how long a pressed key is given to close
// the box before it is pressed again.
constexpr milliseconds kLookAgain{50};
constexpr milliseconds kPressAgain{300};

// How many times longer than on a quiet machine a wait may take: the rule of
// tests/support/time_scale.sh (QORVEL_TEST_TIME_SCALE where it is a whole
// number from 1, else the load per core rounded up, from 1 to 3).
int TimeScale() {
    const char* set = std::getenv("QORVEL_TEST_TIME_SCALE");
    if (set && set[0] >= '1' && set[0] <= '9' && std::strspn(set, "0123456789") == std::strlen(set))
        return std::atoi(set);
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const double perCore = load / static_cast<double>(cores);
    int factor = static_cast<int>(perCore);
    if (factor < perCore) ++factor;
    return std::clamp(factor, 1, 3);
}

bool failedCall = false;

// A window that goes away between two looks makes a request fail: the look
// says so instead of Xlib's default handler ending the program.
int RecordError(Display*, XErrorEvent*) {
    failedCall = true;
    return 0;
}

[[noreturn]] void ServerStoppedAnswering(int) {
    const char message[] = "press_box_keys: the X server stopped answering\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(3);
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

std::vector<Window> Children(Display* display, Window parent, Window* up = nullptr) {
    Window root = 0, parentOf = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, parent, &root, &parentOf, &children, &count)) list.assign(children, children + count);
    if (children) XFree(children);
    if (up) *up = parentOf;
    return list;
}

// The shown window named `title` below `parent`: a child of the root without
// a window manager, the child of its frame (or deeper) with one.
Window FindShown(Display* display, Window parent, const std::string& title, int depth = 0) {
    for (Window child : Children(display, parent)) {
        if (NetWmName(display, child) == title && Viewable(display, child)) return child;
        if (depth < 3)
            if (Window found = FindShown(display, child, title, depth + 1)) return found;
    }
    return 0;
}

void GiveTheKeyboard(Display* display, Window box) {
    XSetInputFocus(display, box, RevertToParent, CurrentTime);
    XSync(display, False);
}

// A window's place on the screen, borders included, and its parent.
struct Place {
    int x = 0, y = 0, width = 0, height = 0;
    Window parent = 0;
};

Place PlaceOf(Display* display, Window window) {
    Place place;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return place;
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &left, &top, &child);
    const int border = attributes.border_width;
    place = {left - border, top - border, attributes.width + 2 * border, attributes.height + 2 * border, 0};
    Children(display, window, &place.parent);
    return place;
}

void Press(Display* display, KeyCode key) {
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XSync(display, False);
}

// Whether `box` is gone: its destruction was heard (the box's structure
// events are asked for as soon as it is found), or it cannot be looked at.
bool Gone(Display* display, Window box) {
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == box) return true;
    }
    failedCall = false;
    XWindowAttributes attributes;
    const bool looked = XGetWindowAttributes(display, box, &attributes);
    return !looked || failedCall;
}

// Waits at most `limit` for `box` to go; true once it has.
bool AwaitGoing(Display* display, Window box, milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (!Gone(display, box)) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: press_box_keys TITLE LIMIT KEY...\n");
        return 64;
    }
    const std::string title = argv[1];
    const int limitSeconds = std::atoi(argv[2]) * TimeScale();
    const milliseconds limit{limitSeconds * 1000L};
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "press_box_keys: cannot open the display\n");
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "press_box_keys: the display has no XTest extension\n");
        return 1;
    }
    std::vector<KeyCode> keys;
    for (int i = 3; i < argc; ++i) {
        const KeySym symbol = XStringToKeysym(argv[i]);
        const KeyCode key = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (key == 0) {
            std::fprintf(stderr, "press_box_keys: no key is named %s\n", argv[i]);
            return 64;
        }
        keys.push_back(key);
    }
    XSetErrorHandler(RecordError);
    // Each wait below is bounded; a call the server never answers is not.
    signal(SIGALRM, ServerStoppedAnswering);
    alarm(static_cast<unsigned>(2 * limitSeconds + 30));

    const Window root = DefaultRootWindow(display);
    Window box = 0;
    Clock::time_point end = Clock::now() + limit;
    while (!(box = FindShown(display, root, title)) && Clock::now() < end) std::this_thread::sleep_for(kLookAgain);
    if (!box) {
        std::fprintf(stderr, "press_box_keys: no box named %s came\n", title.c_str());
        return 1;
    }
    XSelectInput(display, box, StructureNotifyMask);
    while (!FocusIsIn(display, box) && Clock::now() < end) {
        GiveTheKeyboard(display, box);
        std::this_thread::sleep_for(kLookAgain);
    }

    // The frame: the box's ancestor just below the root window.
    const Place boxPlace = PlaceOf(display, box);
    Place frame = boxPlace;
    while (frame.parent != 0 && frame.parent != root) frame = PlaceOf(display, frame.parent);
    const ScreenArea area = WorkAreaOf(display);
    std::printf("frame %d %d %d %d box %d %d area %d %d %d %d\n", frame.x, frame.y, frame.width, frame.height,
                boxPlace.width, boxPlace.height, area.x, area.y, area.width, area.height);
    std::fflush(stdout);

    for (size_t i = 0; i + 1 < keys.size(); ++i) Press(display, keys[i]);
    end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (Gone(display, box)) return 0;
        if (!FocusIsIn(display, box)) GiveTheKeyboard(display, box);
        Press(display, keys.back());
        if (AwaitGoing(display, box, kPressAgain)) return 0;
    }
    if (Gone(display, box)) return 0;
    std::fprintf(stderr, "press_box_keys: the box named %s stayed after", title.c_str());
    for (int i = 3; i < argc; ++i) std::fprintf(stderr, " %s", argv[i]);
    std::fprintf(stderr, "\n");
    return 2;
}
