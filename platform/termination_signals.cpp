#include "platform/termination_signals.h"

#include "platform/box_children.h"

#include <signal.h>

#include <atomic>
#include <cstring>

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signal waiting to be handled (0: none) and whether one arrived at all.
volatile sig_atomic_t gPendingSignal = 0;
volatile sig_atomic_t gSignalSeen = 0;

struct sigaction gPrevious[std::size(kQuitSignals)];
struct sigaction gPreviousFileSize;
bool gInstalled = false;

void OnQuitSignal(int number) {
    if (gSignalSeen) {
        // Asked twice: the default action, which ends the process.
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    gSignalSeen = 1;
    gPendingSignal = number;
    // The window library's box runs in a child process and waits for the
    // player there; ending that child closes the box.
    EndBoxChildren();
}

}  // namespace

void InstallTerminationSignals() {
    if (gInstalled) RestoreTerminationSignals();
    gPendingSignal = 0;
    gSignalSeen = 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted waits go on; the frame loop looks at the request every turn.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &action, &gPrevious[i]);
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &gPreviousFileSize);
    gInstalled = true;
}

void RestoreTerminationSignals() {
    if (!gInstalled) return;
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &gPrevious[i], nullptr);
    sigaction(SIGXFSZ, &gPreviousFileSize, nullptr);
    gInstalled = false;
}

bool TakeTerminationRequest(int* signal) {
    const int number = gPendingSignal;
    if (number == 0) return false;
    gPendingSignal = 0;
    if (signal) *signal = number;
    return true;
}

bool TerminationSignalArrived() { return gSignalSeen != 0; }
