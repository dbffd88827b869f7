// Reads pixels of windows on DISPLAY for the end-to-end drivers, one request
// a line, over one connection that lasts the whole run: a driver that polls a
// window many times a second would otherwise start a new X client (and an
// image program) for every look, which takes seconds on a busy machine.
//
// A request is a line "ID WINDOW X Y [X Y ...]": ID any word, WINDOW a window
// id (decimal or 0x hex) or "root", the points in the window's coordinates.
// The answer is one line "ID R,G,B R,G,B ..." (0..255, a triple per point, in
// order), or "ID none" when the window cannot be read there (gone, unmapped,
// a point outside it). The driver matches answers by ID, so an answer it
// stopped waiting for is never taken for a later one.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

bool failedCall = false;

// A window that goes away between two looks makes a request fail: the answer
// says so instead of the default handler ending the program.
int RecordError(Display*, XErrorEvent*) {
    failedCall = true;
    return 0;
}

// The colour of a pixel value as 0..255 per channel, from the image's masks.
int Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<int>(((pixel >> shift) & mask) * 255 / mask);
}

std::string Answer(Display* display, Window window, const std::vector<std::pair<int, int>>& points) {
    if (points.empty()) return "none";
    int left = points[0].first, top = points[0].second, right = left, bottom = top;
    for (const auto& [x, y] : points) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    if (left < 0 || top < 0) return "none";
    failedCall = false;
    // One image of the points' bounding box, one round trip for all of them.
    XImage* image = XGetImage(display, window, left, top, static_cast<unsigned>(right - left + 1),
                              static_cast<unsigned>(bottom - top + 1), AllPlanes, ZPixmap);
    XSync(display, False);
    if (!image || failedCall) {
        if (image) XDestroyImage(image);
        return "none";
    }
    std::string answer;
    for (const auto& [x, y] : points) {
        const unsigned long pixel = XGetPixel(image, x - left, y - top);
        if (!answer.empty()) answer += ' ';
        answer += std::to_string(Channel(pixel, image->red_mask)) + ',' +
                  std::to_string(Channel(pixel, image->green_mask)) + ',' +
                  std::to_string(Channel(pixel, image->blue_mask));
    }
    XDestroyImage(image);
    return answer;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "window_pixels: cannot open the display\n";
        return 1;
    }
    XSetErrorHandler(RecordError);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string id, name;
        if (!(words >> id >> name)) continue;
        Window window = 0;
        bool known = true;
        if (name == "root") {
            window = DefaultRootWindow(display);
        } else {
            char* end = nullptr;
            window = std::strtoul(name.c_str(), &end, 0);
            known = end && *end == 0 && window != 0;
        }
        std::vector<std::pair<int, int>> points;
        int x, y;
        while (words >> x >> y) points.emplace_back(x, y);
        std::cout << id << ' ' << (known ? Answer(display, window, points) : "none") << std::endl;
    }
    XCloseDisplay(display);
    return 0;
}
