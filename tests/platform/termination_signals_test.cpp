// The terminating signals become one quit request; a second one ends the
// process; SIGXFSZ never ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/termination_signals.h"
#include "tests/support/bounded_waits.h"

namespace {

TEST(TerminationSignals, EachSignalBecomesOneRequest) {
    InstallTerminationSignals();
    EXPECT_FALSE(TakeTerminationRequest());
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        InstallTerminationSignals();  // a new run forgets the last one
        raise(number);
        int taken = 0;
        EXPECT_TRUE(TakeTerminationRequest(&taken));
        EXPECT_EQ(taken, number);
        EXPECT_FALSE(TakeTerminationRequest()) << "taken once";
    }
    raise(SIGXFSZ);  // ignored: the write that went beyond the limit fails instead
    RestoreTerminationSignals();
    struct sigaction now;
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the previous handlers are back";
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(TerminationSignals, ASecondSignalEndsTheProcess) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallTerminationSignals();
        raise(SIGINT);
        if (!TakeTerminationRequest()) _exit(2);
        raise(SIGINT);  // the engine did not end in time: the default action
        _exit(3);
    }
    int status = 0;
    ASSERT_TRUE(WaitForChild(child, &status)) << "the second signal did not end the child";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

}  // namespace
