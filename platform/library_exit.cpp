#include "platform/library_exit.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> gMayRun{false};
std::once_flag gHooked;

// Runs before the destructors of the engine's static thread objects: those
// were registered as the program started, this hook only later, and exit()
// runs what it was given in the reverse order.
void EndAtOnce(int status, void*) {
    if (gMayRun.load()) _exit(status);
}

}  // namespace

void SetEngineThreadsMayRun(bool mayRun) {
    std::call_once(gHooked, [] { on_exit(EndAtOnce, nullptr); });
    gMayRun = mayRun;
}
