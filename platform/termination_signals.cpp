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
// Set by the signal itself (see InstallTerminationSignals).
std::atomic<std::atomic<uint8_t>*> gQuitFlag{nullptr};
static_assert(std::atomic<uint8_t>::is_always_lock_free && std::atomic<std::atomic<uint8_t>*>::is_always_lock_free,
              "read and written in a signal handler");

// Signals that are ignored while the handlers are installed: their default
// action would end the process without its shutdown.
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};

struct sigaction gPrevious[std::size(kQuitSignals)];
struct sigaction gPreviousIgnored[std::size(kIgnoredSignals)];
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
    if (std::atomic<uint8_t>* flag = gQuitFlag.load()) flag->store(1);
    // The window library's box runs in a child process and waits for the
    // player there; ending that child closes the box.
    EndBoxChildren();
}

}  // namespace

void InstallTerminationSignals(std::atomic<uint8_t>* quitFlag) {
    if (gInstalled) RestoreTerminationSignals();
    gPendingSignal = 0;
    gSignalSeen = 0;
    gQuitFlag = quitFlag;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on; the engine's waits look at the quit flag.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &action, &gPrevious[i]);
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(kIgnoredSignals); ++i) sigaction(kIgnoredSignals[i], &ignore, &gPreviousIgnored[i]);
    gInstalled = true;
}

void RestoreTerminationSignals() {
    if (!gInstalled) return;
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &gPrevious[i], nullptr);
    for (size_t i = 0; i < std::size(kIgnoredSignals); ++i) sigaction(kIgnoredSignals[i], &gPreviousIgnored[i], nullptr);
    gQuitFlag = nullptr;
    gPendingSignal = 0;
    gSignalSeen = 0;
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
