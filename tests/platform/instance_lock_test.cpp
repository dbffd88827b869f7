#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/bounded_waits.h"
#include "tests/support/failed_calls.h"
#include "tests/support/test_paths.h"

namespace {

constexpr char kHolderNameVariable[] = "QORVEL_TEST_LOCK_HOLDER";
constexpr char kHolderPipeVariable[] = "QORVEL_TEST_LOCK_HOLDER_PIPE";

// In a holder process (see LockHolder): takes the lock, reports the result over
// the pipe, then answers every front request with a byte until it is killed or
// the test process is gone. Returns only in the test process itself.
void ActAsLockHolderIfAsked() {
    const char* name = std::getenv(kHolderNameVariable);
    const char* pipeFd = std::getenv(kHolderPipeVariable);
    if (!name || !pipeFd) return;
    const int out = std::atoi(pipeFd);
    const pid_t parent = getppid();
    NamedMutex mutex;
    char result = static_cast<char>(AcquireNamedMutex(name, &mutex));
    if (write(out, &result, 1) != 1) _exit(1);
    for (;;) {
        if (PollFrontRequest(name) && write(out, "F", 1) != 1) _exit(1);
        if (getppid() != parent) _exit(1);  // orphaned: nobody would ever end it
        usleep(2000);
    }
}

// A separate process that holds the lock of `name`. It is this test program
// started again, so that nothing runs between fork and exec but plain system
// calls: a child forked from a process with other threads may find a lock of
// the allocator held for ever (the sanitizer's allocator is not made safe for
// fork) and hang before it ever takes the lock.
struct LockHolder {
    pid_t pid = -1;
    int fromChild = -1;

    explicit LockHolder(const std::string& name) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return;
        self[n] = 0;
        std::string filter = std::string("--gtest_filter=") +
                                   testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                                   testing::UnitTest::GetInstance()->current_test_info()->name();
        // Everything the child needs is made before the fork.
        std::vector<std::string> variables = {std::string(kHolderNameVariable) + "=" + name,
                                              std::string(kHolderPipeVariable) + "=" + std::to_string(fds[1])};
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "QORVEL_TEST_LOCK_HOLDER", 23) != 0) variables.push_back(*e);
        }
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string repeat = "--gtest_repeat=1";
        char* argv[] = {self, filter.data(), repeat.data(), nullptr};
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            close(fds[0]);
            fcntl(fds[1], F_SETFD, 0);  // the holder writes its answers here
            execve(self, argv, envp.data());
            _exit(127);
        }
        close(fds[1]);
        fromChild = fds[0];
    }
    // The holder's next answer; 0 when it ended, or sent nothing within the
    // tests' wait limit (a request that never reaches it).
    char Read() {
        pollfd answer{fromChild, POLLIN, 0};
        const int limitMs = int(std::chrono::milliseconds(kTestWaitLimit).count());
        if (fromChild < 0 || poll(&answer, 1, limitMs) != 1) return 0;
        char c = 0;
        return read(fromChild, &c, 1) == 1 ? c : 0;
    }
    void Kill() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~LockHolder() {
        Kill();
        if (fromChild >= 0) close(fromChild);
    }
};

TEST(InstanceLock, SecondTakerSeesTheLockUntilTheHolderEnds) {
    ActAsLockHolderIfAsked();
    const std::string name = UniqueName("c:\\games\\sample\\qorvel.exe");
    LockHolder holder(name);
    ASSERT_GT(holder.pid, 0);
    ASSERT_EQ(holder.Read(), static_cast<char>(NamedMutexResult::kAcquired));

    NamedMutex second;
    EXPECT_EQ(AcquireNamedMutex(name, &second), NamedMutexResult::kAlreadyExists);
    EXPECT_EQ(second.fd, -1);

    NamedMutex other;
    EXPECT_EQ(AcquireNamedMutex(name + "x", &other), NamedMutexResult::kAcquired) << "other names are independent";
    ReleaseNamedMutex(&other);

    holder.Kill();  // however the holder ends, its lock goes with it
    NamedMutex third;
    EXPECT_EQ(AcquireNamedMutex(name, &third), NamedMutexResult::kAcquired);
    ReleaseNamedMutex(&third);
}

TEST(InstanceLock, ReleaseLetsTheNextCopyIn) {
    const std::string name = UniqueName("restart");
    NamedMutex first;
    ASSERT_EQ(AcquireNamedMutex(name, &first), NamedMutexResult::kAcquired);
    NamedMutex again;
    EXPECT_EQ(AcquireNamedMutex(name, &again), NamedMutexResult::kAlreadyExists)
        << "even within one process a taken lock is taken";
    ReleaseNamedMutex(&first);
    ReleaseNamedMutex(&first);  // a second release does nothing
    ASSERT_EQ(AcquireNamedMutex(name, &again), NamedMutexResult::kAcquired);
    ReleaseNamedMutex(&again);
}

TEST(InstanceLock, FrontRequestsReachTheHolderOnce) {
    ActAsLockHolderIfAsked();
    const std::string name = UniqueName("front");
    EXPECT_FALSE(RequestInstanceToFront(name)) << "nobody listens";
    EXPECT_FALSE(PollFrontRequest(name)) << "not held by this process";

    LockHolder holder(name);
    ASSERT_EQ(holder.Read(), static_cast<char>(NamedMutexResult::kAcquired));
    EXPECT_TRUE(RequestInstanceToFront(name));
    EXPECT_EQ(holder.Read(), 'F');

    NamedMutex own;
    std::string local = UniqueName("front-local");
    ASSERT_EQ(AcquireNamedMutex(local, &own), NamedMutexResult::kAcquired);
    EXPECT_FALSE(PollFrontRequest(local));
    EXPECT_TRUE(RequestInstanceToFront(local));
    EXPECT_TRUE(RequestInstanceToFront(local));
    EXPECT_TRUE(PollFrontRequest(local)) << "two requests arrive as one";
    EXPECT_FALSE(PollFrontRequest(local));
    ReleaseNamedMutex(&own);
    EXPECT_FALSE(RequestInstanceToFront(local)) << "the socket goes with the lock";
}

// The holder looks at its socket every frame: a copy that runs alone makes no
// failing call there, and one that is asked takes the waiting connections
// without one either.
TEST(InstanceLock, LookingForFrontRequestsMakesNoFailingCall) {
    NamedMutex own;
    const std::string name = UniqueName("front-quiet");
    ASSERT_EQ(AcquireNamedMutex(name, &own), NamedMutexResult::kAcquired);
    ASSERT_GE(own.listenFd, 0);
    const int64_t before = FailedCallsOn(own.listenFd);
    for (int frame = 0; frame < 100; ++frame) EXPECT_FALSE(PollFrontRequest(name));
    EXPECT_EQ(FailedCallsOn(own.listenFd) - before, 0) << "failing calls in 100 frames alone";
    EXPECT_TRUE(RequestInstanceToFront(name));
    EXPECT_TRUE(RequestInstanceToFront(name));
    EXPECT_TRUE(PollFrontRequest(name));
    EXPECT_FALSE(PollFrontRequest(name));
    EXPECT_EQ(FailedCallsOn(own.listenFd) - before, 0) << "failing calls while taking two requests";
    ReleaseNamedMutex(&own);
}

// A child made by fork without exec (as the window library's message box is)
// must not keep the lock alive once its parent has let go or died.
TEST(InstanceLock, AForkedChildDoesNotHoldTheLock) {
    const std::string name = UniqueName("forked");
    NamedMutex mutex;
    ASSERT_EQ(AcquireNamedMutex(name, &mutex), NamedMutexResult::kAcquired);
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(release[1]);
        char c;
        _exit(read(release[0], &c, 1) < 0 ? 1 : 0);  // lives until the test lets it go
    }
    close(release[0]);
    ReleaseNamedMutex(&mutex);
    NamedMutex again;
    EXPECT_EQ(AcquireNamedMutex(name, &again), NamedMutexResult::kAcquired) << "the child still alive holds nothing";
    ReleaseNamedMutex(&again);
    close(release[1]);
    waitpid(child, nullptr, 0);
}

}  // namespace
