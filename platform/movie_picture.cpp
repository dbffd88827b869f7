// The hand-over of movie pictures: the movie decoder's thread leaves its newest
// picture here without waiting for anyone, and the window thread's pump shows
// it. A decoder that had to wait for the window thread could never be joined
// from it (a close in the window procedure would wait for itself).
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/aligned_blocks.h"
#include "platform/window_internal.h"

namespace {

// The pictures are copied in and out with memcpy and the display library's
// blit; on 64-byte boundaries, as every pixel buffer, no copy of theirs splits
// a cache line at its start.
using PictureBytes = std::vector<uint8_t, AlignedAllocator<uint8_t>>;

struct WaitingPicture {
    WindowHandle window = 0;
    bool pending = false;     // a picture waits to be shown
    bool clear = false;       // the picture must go before anything new is shown
    WindowHandle clearWindow = 0;
    int width = 0, height = 0, destX = 0, destY = 0;
    PictureBytes pixels;
};

std::mutex gPictureLock;
WaitingPicture gWaiting;
// The window thread's copy of the picture it shows; swapped with the waiting
// one, so no picture is copied twice and no buffer is reallocated per frame.
PictureBytes gShowing;

}  // namespace

bool SubmitMoviePicture(WindowHandle window, const FrameView& picture, int destX, int destY) {
    if (window == 0 || !picture.pixels || picture.width <= 0 || picture.height <= 0 || picture.pitch < picture.width * 4)
        return false;
    const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
    std::lock_guard lock(gPictureLock);
    gWaiting.pixels.resize(rowBytes * static_cast<size_t>(picture.height));
    for (int row = 0; row < picture.height; ++row)
        std::memcpy(gWaiting.pixels.data() + rowBytes * static_cast<size_t>(row),
                    picture.pixels + static_cast<size_t>(picture.pitch) * static_cast<size_t>(row), rowBytes);
    gWaiting.window = window;
    gWaiting.width = picture.width;
    gWaiting.height = picture.height;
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
            gShowing.swap(gWaiting.pixels);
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
    PictureBytes().swap(gShowing);
}
