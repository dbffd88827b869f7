#include "platform/display_loss.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> gDisplayLost{false};
std::atomic<bool> gUnexpectedError{false};

// How long the engine has to end in order once the display is gone.
constexpr auto kOrderlyEndLimit = std::chrono::seconds(10);

// Some window calls wait inside Xlib for an answer from the server (a window
// being mapped or unmapped); when the display goes away during such a wait,
// or the window it waits for is destroyed, the call never returns, and the
// orderly end cannot run. The process then ends here, after the limit, with
// the same failure code. Save data is written to a temporary file and renamed
// into place, so ending at any moment leaves it whole.
void EndUnlessEndedInTime(const char* after) {
    std::this_thread::sleep_for(kOrderlyEndLimit);
    std::fprintf(stderr, "qorvel: the game did not end in time after %s; ending it now\n", after);
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

bool DisplayConnectionLost() { return gDisplayLost.load(); }

void ResetDisplayConnectionLoss() {
    gDisplayLost = false;
    gUnexpectedError = false;
}

void NoteDisplayConnectionLost() {
    if (gDisplayLost.exchange(true)) return;
    std::fprintf(stderr, "qorvel: the connection to the display was lost: ending the game\n");
    std::thread(EndUnlessEndedInTime, "losing the display").detach();
}

bool UnexpectedDisplayErrorSeen() { return gUnexpectedError.load(); }

void NoteUnexpectedDisplayError(const char* description) {
    // The windows that follow the first error fail the same way, every frame,
    // until the game has ended: one line says it.
    if (gUnexpectedError.exchange(true)) return;
    std::fprintf(stderr, "qorvel: the display refused a request (X error %s): ending the game\n", description);
    std::thread(EndUnlessEndedInTime, "the display's error").detach();
}
