// The terminating signals become one quit request and set the quit flag; a
// second one ends the process; SIGXFSZ and SIGPIPE never end it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>

#include "platform/termination_signals.h"
#include "tests/support/bounded_waits.h"

namespace {

TEST(TerminationSignals, EachSignalBecomesOneRequest) {
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGXFSZ, SIGPIPE};
    struct sigaction before[std::size(kSignals)];
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &before[i]);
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
    struct sigaction now;
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "a write to a pipe nobody reads fails instead";
    RestoreTerminationSignals();
    EXPECT_FALSE(TerminationSignalArrived()) << "the next run starts without them";
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, before[i].sa_handler) << strsignal(kSignals[i]) << ": the previous handler is back";
    }
}

// The signal itself sets the quit flag it was given, whichever thread it
// interrupts: every wait that looks at the flag ends without the main loop.
TEST(TerminationSignals, TheSignalSetsTheQuitFlag) {
    std::atomic<uint8_t> quit{0};
    InstallTerminationSignals(&quit);
    raise(SIGHUP);
    EXPECT_EQ(quit.load(), 1);
    EXPECT_TRUE(TerminationSignalArrived());
    RestoreTerminationSignals();

    quit = 0;
    InstallTerminationSignals();  // no flag: only the request
    raise(SIGTERM);
    EXPECT_EQ(quit.load(), 0);
    EXPECT_TRUE(TakeTerminationRequest());
    RestoreTerminationSignals();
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
