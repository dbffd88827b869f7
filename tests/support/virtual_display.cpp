#include "tests/support/virtual_display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/test_paths.h"

namespace {

bool Installed(const char* program) {
    const std::string path = std::string("/usr/bin/") + program;
    return access(path.c_str(), X_OK) == 0;
}

}  // namespace

const char* WindowManagerName(VirtualDesktop desktop) {
    switch (desktop) {
        case VirtualDesktop::kBareServer: return "";
        case VirtualDesktop::kOpenbox: return "openbox";
        case VirtualDesktop::kXfwm4: return "xfwm4";
        case VirtualDesktop::kIcewm: return "icewm";
        case VirtualDesktop::kMetacity: return "metacity";
    }
    return "";
}

bool VirtualDisplayHasWindowManager() { return !VirtualDisplayWindowManager().empty(); }

std::string VirtualDisplayWindowManager() {
    const char* manager = std::getenv("QORVEL_TEST_WINDOW_MANAGER");
    return manager ? manager : "";
}

bool HoldWindowManager(bool hold) {
    const char* pid = std::getenv("QORVEL_TEST_WINDOW_MANAGER_PID");
    const long number = pid ? std::strtol(pid, nullptr, 10) : 0;
    return number > 0 && kill(static_cast<pid_t>(number), hold ? SIGSTOP : SIGCONT) == 0;
}

bool RunTestOnVirtualDisplay(const std::string& testName, const char* childFlag, VirtualDesktop desktop, int seconds,
                             const char* screen) {
    if (std::getenv(childFlag)) return true;
    // The run on the display is a process of its own, which ctest also starts
    // as this test's own entry: the whole program run at once (which looks for
    // tests that trip over each other in one process) would only wait for it
    // again, and the window-manager tours take minutes on a busy machine.
    if (std::getenv(kWholeProgramRunVariable)) {
        GTEST_MESSAGE_("runs on a display of its own in its own entry, not in the whole-program run",
                       ::testing::TestPartResult::kSkip);
        return false;
    }
    if (!Installed("Xvfb") || !Installed("xauth")) {
        GTEST_MESSAGE_("Xvfb or xauth is not installed", ::testing::TestPartResult::kSkip);
        return false;
    }
    const std::string manager = WindowManagerName(desktop);
    if (!manager.empty()) {
        const bool needsBus = desktop == VirtualDesktop::kXfwm4;
        if (!Installed(manager.c_str()) || !Installed("xprop") || !Installed("xdotool") || !Installed("xset") ||
            (needsBus && !Installed("dbus-daemon"))) {
            const std::string why = manager + ", xprop, xdotool, xset" + (needsBus ? " or dbus-daemon" : "") +
                                    " is not installed";
            GTEST_MESSAGE_(why.c_str(), ::testing::TestPartResult::kSkip);
            return false;
        }
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        ADD_FAILURE() << "cannot find this test program";
        return false;
    }
    self[n] = 0;
    std::filesystem::path log = MakeTempDir("virtual-display") / "child.log";
    const std::string helper = (SourceDir() / "tests/support/virtual_display_within.sh").string();
    // Only the asked desktop: a window manager named by the caller's
    // environment is not wanted on a bare server. The X libraries keep
    // allocations to the end of the process; leak checks would blame them on
    // the test.
    std::string command = "env -u QORVEL_TEST_WINDOW_MANAGER " + std::string(childFlag) +
                          "=1 SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 bash '" + helper + "' " +
                          std::to_string(seconds) + " " + (manager.empty() ? "" : "-m " + manager + " ") +
                          (screen ? "-s " + std::string(screen) + " " : "") +
                          "'" + self + "' --gtest_filter=" + testName + " > '" + log.string() + "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << "the run on the virtual display" << (manager.empty() ? "" : " under " + manager)
                         << " failed:\n"
                         << text.str();
    return false;
}
