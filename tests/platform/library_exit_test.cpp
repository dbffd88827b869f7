// A library's exit() while the engine's threads run ends the process with the
// library's code instead of aborting on a thread object never joined.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/library_exit.h"

namespace {

// Made as the program starts, as the engine's thread objects are: exit()
// destroys it last.
std::thread gStillRunning;

TEST(LibraryExit, AnExitWhileTheEngineRunsKeepsItsCode) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No core file if it aborts all the same.
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        SetEngineThreadsMayRun(true);
        gStillRunning = std::thread([] { std::this_thread::sleep_for(std::chrono::minutes(1)); });
        std::exit(3);  // as Xlib's default error handler does
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
