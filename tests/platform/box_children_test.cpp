// A child forked while a box is shown (the window library runs its X11 boxes
// in one) ends with the process that showed the box.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/box_children.h"
#include "tests/support/bounded_waits.h"

namespace {

// Forks a "box owner" that forks a "box child" and then dies at once, the way a
// game killed while its box is open does. This test process adopts the orphan
// and sees how it ended: SIGKILL when it was tied to its parent, its own alarm
// (SIGALRM, after a minute) when it would have lived on.
int FateOfTheBoxChild(bool boxShown) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int childPid[2];
    if (pipe(childPid) != 0) return -1;
    const pid_t owner = fork();
    if (owner == 0) {
        close(childPid[0]);
        int ready[2];
        if (pipe(ready) != 0) _exit(1);
        std::optional<BoxChildrenEndWithUs> tied;
        if (boxShown) tied.emplace();
        if (fork() == 0) {
            // Past the fork handlers: tell the test who it is, and the owner that it may die.
            const pid_t self = getpid();
            if (write(childPid[1], &self, sizeof self) != sizeof self || write(ready[1], "r", 1) != 1) _exit(1);
            alarm(60);
            for (;;) pause();
        }
        char c;
        _exit(read(ready[0], &c, 1) == 1 ? 0 : 1);
    }
    close(childPid[1]);
    pid_t child = -1;
    const bool got = read(childPid[0], &child, sizeof child) == sizeof child;
    close(childPid[0]);
    waitpid(owner, nullptr, 0);
    int status = 0;
    if (got && !boxShown) kill(child, SIGALRM);  // no need to wait for its alarm
    if (got) waitpid(child, &status, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    return got && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(BoxChildren, AChildForkedDuringABoxDiesWithItsParent) {
    EXPECT_EQ(FateOfTheBoxChild(true), SIGKILL);
}

TEST(BoxChildren, OtherChildrenAreLeftAlone) {
    // Without a box the child is not tied: it is still there to be ended.
    EXPECT_EQ(FateOfTheBoxChild(false), SIGALRM);
}

// How a box child ends when the process is asked to end (EndBoxChildren, as a
// terminating signal does) while its box is open, or just before the child
// was forked: it must never go on waiting for a player.
TEST(BoxChildren, EndingTheBoxEndsItsChild) {
    for (const bool endFirst : {false, true}) {
        SCOPED_TRACE(endFirst ? "asked before the fork" : "asked while the box waits");
        BoxChildrenEndWithUs tied;
        if (endFirst) EndBoxChildren();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            if (write(ready[1], "r", 1) != 1) _exit(2);
            alarm(60);
            for (;;) pause();
        }
        close(ready[1]);
        char c;
        const bool started = read(ready[0], &c, 1) == 1;
        close(ready[0]);
        if (!endFirst) {
            ASSERT_TRUE(started);
            EndBoxChildren();
        }
        int status = 0;
        ASSERT_TRUE(WaitForChild(child, &status)) << "the child did not end";
        if (endFirst) {
            EXPECT_FALSE(started) << "the child ran on";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        }
    }
}

// Without a box shown, children are not ended.
TEST(BoxChildren, EndingWithoutABoxLeavesChildrenAlone) {
    { BoxChildrenEndWithUs tied; }
    const pid_t child = fork();
    if (child == 0) _exit(7);
    EndBoxChildren();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

}  // namespace
