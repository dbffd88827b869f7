#include "platform/display_loss.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> gDisplayLost{false};

// How long the engine has to end in order once the display is gone.
constexpr auto kOrderlyEndLimit = std::chrono::seconds(10);

// Some window calls wait inside Xlib for an answer from the server (a window
// being mapped); when the display goes away during such a wait the call never
// returns, and the orderly end cannot run. The process then ends here, after
// the limit, with the same failure code. Save data is written to a temporary
// file and renamed into place, so ending at any moment leaves it whole.
void EndUnlessEndedInTime() {
    std::this_thread::sleep_for(kOrderlyEndLimit);
    std::fprintf(stderr, "qorvel: the game did not end in time after losing the display; ending it now\n");
    std::fflush(stderr);
    _exit(1);
}

}  // namespace

bool DisplayConnectionLost() { return gDisplayLost.load(); }

void ResetDisplayConnectionLoss() { gDisplayLost = false; }

void NoteDisplayConnectionLost() {
    if (gDisplayLost.exchange(true)) return;
    std::fprintf(stderr, "qorvel: the connection to the display was lost: ending the game\n");
    std::thread(EndUnlessEndedInTime).detach();
}
