#include "platform/threads.h"

#include <sched.h>
#include <unistd.h>

namespace {
bool AllowedProcessors(cpu_set_t* set) {
    CPU_ZERO(set);
    return sched_getaffinity(0, sizeof *set, set) == 0 && CPU_COUNT(set) > 0;
}
}  // namespace

int ProcessorCount() {
    cpu_set_t set;
    if (AllowedProcessors(&set)) return CPU_COUNT(&set);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool SetCurrentThreadPreferredProcessor(int index) {
    cpu_set_t allowed;
    if (index < 0 || !AllowedProcessors(&allowed)) return false;
    // The host offers no preference short of binding the thread to the
    // processor, and a bound thread waits whenever another program runs there,
    // however idle the other processors are: the sound thread, bound so,
    // answered the script's commands up to a second late on a busy machine.
    // The scheduler keeps a thread near where it last ran by itself, so the
    // wish is taken and the thread stays free to run anywhere.
    return true;
}
