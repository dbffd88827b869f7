#include "platform/box_children.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

namespace {

std::atomic<int> gBoxesShown{0};
std::atomic<pid_t> gBoxOwner{0};
std::once_flag gRegistered;

// Shared between the process and the box's child (a page mapped before the
// fork): who the child is, and whether it is to end. The child writes its id
// and then reads the request; EndBoxChildren writes the request and then reads
// the id: whichever comes second sees the other's write.
struct BoxChildState {
    std::atomic<pid_t> child;
    std::atomic<int> endRequested;
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read and written in a signal handler");
BoxChildState* gShared = nullptr;

// Runs in every child made by fork; acts only while a box is shown.
void TieChildToParent() {
    if (gBoxesShown.load() == 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended between the fork and the line above.
    if (getppid() != gBoxOwner.load()) _exit(1);
    if (!gShared) return;
    gShared->child.store(getpid());
    if (gShared->endRequested.load()) _exit(1);
}

void Register() {
    pthread_atfork(nullptr, nullptr, TieChildToParent);
    void* page = mmap(nullptr, sizeof(BoxChildState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Without the page a box still works; only a signal cannot close it.
    if (page != MAP_FAILED) gShared = new (page) BoxChildState{};
}

}  // namespace

BoxChildrenEndWithUs::BoxChildrenEndWithUs() {
    std::call_once(gRegistered, Register);
    gBoxOwner = getpid();
    if (gShared) {
        gShared->child.store(0);
        gShared->endRequested.store(0);
    }
    ++gBoxesShown;
}

BoxChildrenEndWithUs::~BoxChildrenEndWithUs() {
    // The child has been waited for: its id may be given to another process.
    if (gShared) gShared->child.store(0);
    --gBoxesShown;
}

void EndBoxChildren() {
    if (!gShared || gBoxesShown.load() == 0) return;
    gShared->endRequested.store(1);
    const pid_t child = gShared->child.load();
    if (child > 0) kill(child, SIGKILL);
}
