// The hand-over of movie pictures: the movie decoder's thread leaves its newest
// picture here without waiting for anyone, and the window thread's pump shows
// it. A decoder that had to wait for the window thread could never be joined
// from it (a close in the window procedure would wait for itself).
#include <cstdint>
#include <mutex>

#include "platform/aligned_blocks.h"
#include "platform/window_internal.h"

namespace {

// The pictures are blocks on 64-byte boundaries, as every pixel buffer, so no
// copy or blit of theirs splits a cache line at its start. Three take turns:
// the sender's, the waiting one and the one the window thread shows; a picture
// moves from one to the next by a swap, never by a copy.
struct WaitingPicture {
    WindowHandle window = 0;
    bool pending = false;     // a picture waits to be shown
    bool clear = false;       // the picture must go before anything new is shown
    WindowHandle clearWindow = 0;
    int width = 0, height = 0, destX = 0, destY = 0;
    AlignedBlock pixels;
};

std::mutex gPictureLock;
WaitingPicture gWaiting;
// The window thread's picture, shown outside the lock; swapped with the
// waiting one, so the block a sender gets back is never one being drawn.
AlignedBlock gShowing;

}  // namespace

bool SubmitMoviePicture(WindowHandle window, AlignedBlock* pixels, int width, int height, int destX, int destY) {
    if (window == 0 || !pixels || pixels->empty() || width <= 0 || height <= 0 || width > INT32_MAX / 4) return false;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > pixels->size()) return false;
    std::lock_guard lock(gPictureLock);
    swap(gWaiting.pixels, *pixels);
    gWaiting.window = window;
    gWaiting.width = width;
    gWaiting.height = height;
    gWaiting.destX = destX;
    gWaiting.destY = destY;
    gWaiting.pending = true;
    return true;
}

void ClearMoviePicture(WindowHandle window) {
    if (window == 0) return;
    std::lock_guard lock(gPictureLock);
    if (gWaiting.window == window) gWaiting.pending = false;
    gWaiting.clear = true;
    gWaiting.clearWindow = window;
}

void ShowWaitingMoviePicture(const WindowBackendOps& ops) {
    WindowHandle clearWindow = 0, window = 0;
    int width = 0, height = 0, destX = 0, destY = 0;
    {
        std::lock_guard lock(gPictureLock);
        if (gWaiting.clear) clearWindow = gWaiting.clearWindow;
        gWaiting.clear = false;
        if (gWaiting.pending) {
            window = gWaiting.window;
            width = gWaiting.width;
            height = gWaiting.height;
            destX = gWaiting.destX;
            destY = gWaiting.destY;
            swap(gShowing, gWaiting.pixels);
            gWaiting.pending = false;
        }
    }
    if (clearWindow)
        if (PlatformWindow* w = FindPlatformWindow(clearWindow)) ops.clearMovie(*w);
    if (window)
        if (PlatformWindow* w = FindPlatformWindow(window))
            ops.presentMovie(*w, FrameView{gShowing.data(), width, height, width * 4}, destX, destY);
}

void DropMoviePicture() {
    std::lock_guard lock(gPictureLock);
    gWaiting = WaitingPicture{};
    gShowing = AlignedBlock();
}
