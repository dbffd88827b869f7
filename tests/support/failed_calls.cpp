/*
 * Defines recvmsg and accept4 in the test program, so calls resolve here first; each passes the
 * call on to the next definition found through dlsym(RTLD_NEXT). When the call fails with EAGAIN
 * or EWOULDBLOCK, it adds one to a counter for that descriptor, and FailedCallsOn reads that
 * counter.
 */
#include "tests/support/failed_calls.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

namespace {

// Descriptors from 4096 up are never counted, and FailedCallsOn reports 0 for them.
constexpr int kCountedDescriptors = 4096;
std::atomic<int64_t> gFailed[kCountedDescriptors];

void Note(int fd, bool failed) {
    if (failed && (errno == EAGAIN || errno == EWOULDBLOCK) && fd >= 0 && fd < kCountedDescriptors)
        gFailed[fd].fetch_add(1, std::memory_order_relaxed);
}

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t recvmsg(int fd, msghdr* message, int flags) {
    // Looked up once, on the first call, and kept for every later one.
    static const auto next = Next<ssize_t (*)(int, msghdr*, int)>("recvmsg");
    const ssize_t result = next(fd, message, flags);
    Note(fd, result < 0);
    return result;
}

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    static const auto next = Next<int (*)(int, sockaddr*, socklen_t*, int)>("accept4");
    const int result = next(fd, address, length, flags);
    Note(fd, result < 0);
    return result;
}

int64_t FailedCallsOn(int fd) {
    return fd >= 0 && fd < kCountedDescriptors ? gFailed[fd].load(std::memory_order_relaxed) : 0;
}
