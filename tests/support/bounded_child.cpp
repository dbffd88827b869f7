/*
 * Runs a test's work in a forked child that has CPU-time and address-space limits and a thread
 * with a chosen stack size. The parent polls waitpid until the child ends or the wall-clock bound
 * passes, killing it in the latter case, and turns the exit code or signal into a gtest assertion
 * result. The child's failed checks are not visible in the parent's results, so the child reports
 * them only through its exit code. It compares its count of failed test parts before and after the
 * work.
 */
#include "tests/support/bounded_child.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Exit codes of the child; others come from its runtime (a sanitizer's
// report ends with 1), and any other end is a signal.
constexpr int kChecksPassed = 0;
// These codes are distinct from 0 and from the 1 a sanitizer report ends with, so the parent can
// tell each outcome apart.
constexpr int kChecksFailed = 71;
constexpr int kNotStarted = 72;

// Counts the failed parts recorded so far for the running test, or 0 outside a test. Only failures
// added after the fork decide the child's code.
int FailedParts() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return 0;
    const ::testing::TestResult* result = test->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    return failed;
}

// The address space the process holds now (the sanitizers reserve terabytes
// of shadow at start, so the bound is counted from here).
size_t AddressSpaceNow() {
    // The first field of statm is the total program size in pages, so 1000 pages at 4096 bytes
    // give 4,096,000 bytes.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Adapts the std::function to the entry signature pthread_create needs.
void* RunWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

[[noreturn]] void RunChild(const std::function<void()>& work, const ChildBounds& bounds) {
    const int failedBefore = FailedParts();
    // Passing the soft limit sends SIGXCPU, and the hard limit one second later sends SIGKILL; the
    // parent reads both as processor time used up.
    const rlimit cpu{static_cast<rlim_t>(bounds.cpuSeconds), static_cast<rlim_t>(bounds.cpuSeconds + 1)};
    // The work thread's stack is mapped inside the limited address space, so the stack bound is
    // added to the memory bound.
    const rlim_t space = static_cast<rlim_t>(AddressSpaceNow() + bounds.memoryBytes + bounds.stackBytes);
    const rlimit memory{space, space};
    pthread_attr_t attributes;
    pthread_t thread;
    // If any bound or the thread cannot be set up, the child exits with kNotStarted, so the work
    // never runs without its bounds.
    if (setrlimit(RLIMIT_CPU, &cpu) != 0 || setrlimit(RLIMIT_AS, &memory) != 0 ||
        pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, bounds.stackBytes) != 0 ||
        pthread_create(&thread, &attributes, RunWork, const_cast<std::function<void()>*>(&work)) != 0) {
        std::fprintf(stderr, "the bounded child could not set its bounds: %s\n", std::strerror(errno));
        std::fflush(nullptr);
        _exit(kNotStarted);
    }
    // Flushes because _exit does not flush stdio, and the work's output must appear in the test's
    // output.
    pthread_join(thread, nullptr);
    std::fflush(nullptr);
    // No exit handlers: they belong to the parent (the leak check among them).
    _exit(FailedParts() > failedBefore ? kChecksFailed : kChecksPassed);
}

}  // namespace

::testing::AssertionResult RunInBoundedChild(const std::function<void()>& work, const ChildBounds& bounds) {
    std::fflush(nullptr);  // nothing buffered is printed twice
    const pid_t child = fork();
    if (child < 0) return ::testing::AssertionFailure() << "no child process: " << std::strerror(errno);
    if (child == 0) RunChild(work, bounds);
    // Polls every 5 ms. The wall clock only catches a child that waits, since a child that
    // computes runs into its CPU limit first.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(bounds.wallSeconds);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Still running at the deadline: killed and then reaped, so no zombie remains.
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return ::testing::AssertionFailure() << "the child did not end within " << bounds.wallSeconds << " s";
    }
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case kChecksPassed: return ::testing::AssertionSuccess();
            case kChecksFailed: return ::testing::AssertionFailure() << "the child's checks failed (above)";
            case kNotStarted: return ::testing::AssertionFailure() << "the child could not set its bounds";
            // Any other code, such as the 1 that ends a sanitizer report.
            default:
                return ::testing::AssertionFailure()
                       << "the child ended with code " << WEXITSTATUS(status) << " (a refused allocation past "
                       << (bounds.memoryBytes >> 20) << " MB, or a sanitizer's report above)";
        }
    }
    // Gives a probable cause for each signal. A stack overflow on the work thread shows as
    // SIGSEGV.
    const int signal = WTERMSIG(status);
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the child ended by signal " << signal << " (" << strsignal(signal) << "): ";
    if (signal == SIGXCPU || signal == SIGKILL)
        failure << "it used up its " << bounds.cpuSeconds << " s of processor time";
    else if (signal == SIGSEGV)
        failure << "a stack deeper than " << (bounds.stackBytes >> 20) << " MB, or a bad access";
    else if (signal == SIGABRT)
        failure << "its runtime ended it: an allocation refused past " << (bounds.memoryBytes >> 20)
                << " MB, a stack deeper than " << (bounds.stackBytes >> 20) << " MB, or a sanitizer's report above";
    else
        failure << "see its output above";
    return failure;
}
