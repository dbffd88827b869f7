#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/test_paths.h"

bool VirtualDisplayHasWindowManager() {
    const char* manager = std::getenv("QORVEL_TEST_WINDOW_MANAGER");
    return manager && manager[0];
}

bool RunTestOnVirtualDisplay(const std::string& testName, const char* childFlag, VirtualDesktop desktop) {
    if (std::getenv(childFlag)) return true;
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xauth", X_OK) != 0) {
        GTEST_MESSAGE_("Xvfb or xauth is not installed", ::testing::TestPartResult::kSkip);
        return false;
    }
    const bool managed = desktop == VirtualDesktop::kWindowManager;
    if (managed && (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/xprop", X_OK) != 0 ||
                    access("/usr/bin/xdotool", X_OK) != 0)) {
        GTEST_MESSAGE_("openbox, xprop or xdotool is not installed", ::testing::TestPartResult::kSkip);
        return false;
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        ADD_FAILURE() << "cannot find this test program";
        return false;
    }
    self[n] = 0;
    std::filesystem::path log = MakeTempDir("virtual-display") / "child.log";
    // The X libraries keep allocations to the end of the process; leak checks
    // would blame them on the test.
    const std::string helper = (SourceDir() / "tests/support/with_virtual_display.sh").string();
    // Only the asked desktop: a window manager named by the caller's
    // environment is not wanted on a bare server.
    std::string command = "env -u QORVEL_TEST_WINDOW_MANAGER " + std::string(childFlag) + "=1 SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 " +
                          "timeout 90 bash '" + helper + "' " + (managed ? "-m " : "") + "'" + self + "' --gtest_filter=" + testName + " > '" +
                          log.string() + "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << "the run on the virtual display failed:\n" << text.str();
    return false;
}
