#include "platform/box_children.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> gBoxesShown{0};
std::atomic<pid_t> gBoxOwner{0};
std::once_flag gRegistered;

// Runs in every child made by fork; acts only while a box is shown.
void TieChildToParent() {
    if (gBoxesShown.load() == 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended between the fork and the line above.
    if (getppid() != gBoxOwner.load()) _exit(1);
}

}  // namespace

BoxChildrenEndWithUs::BoxChildrenEndWithUs() {
    std::call_once(gRegistered, [] { pthread_atfork(nullptr, nullptr, TieChildToParent); });
    gBoxOwner = getpid();
    ++gBoxesShown;
}

BoxChildrenEndWithUs::~BoxChildrenEndWithUs() { --gBoxesShown; }
