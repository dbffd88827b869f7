// Running one test again in a child process on a virtual display (Xvfb), for the
// tests that need a real SDL window.
#pragma once
#include <string>

// What runs on the display besides the X server: nothing, or one of the
// window managers players use (each with its own default settings).
enum class VirtualDesktop { kBareServer, kOpenbox, kXfwm4, kIcewm, kMetacity, kWindowManager = kOpenbox };

// The window manager's program name ("" for the bare server).
const char* WindowManagerName(VirtualDesktop desktop);

// Set (to anything) in the environment of a test program run whole, every
// test in one process: the runs on a virtual display are then skipped (each
// is a process of its own anyway, which ctest starts as the test's own entry).
inline constexpr char kWholeProgramRunVariable[] = "QORVEL_TEST_WHOLE_PROGRAM";

// True inside the child: the test then does its work. Outside, runs this test
// program again on a display of its own (tests/support/with_virtual_display.sh)
// with only `testName` (its gtest filter) and `childFlag` set in the
// environment, and reports the child's result and log as a test failure (a
// run that its time limit ended says "timed out" and shows the window
// manager's log). With a window manager, the manager manages the display's
// windows. Skips the test when Xvfb (or the window manager) is missing, and in
// a whole-program run. The child is ended after `seconds` (the display's and
// the manager's starts and the test's own bounded waits, on a loaded two-core
// machine). `screen` ("WIDTHxHEIGHTxDEPTH") is the display's size, 1024x768
// at 24 bits when not given.
bool RunTestOnVirtualDisplay(const std::string& testName, const char* childFlag,
                             VirtualDesktop desktop = VirtualDesktop::kBareServer, int seconds = 120,
                             const char* screen = nullptr);
// Inside the child: whether a window manager runs on the display, and which
// ("" for none).
bool VirtualDisplayHasWindowManager();
std::string VirtualDisplayWindowManager();
// Inside the child: holds the window manager still (true) or lets it go on
// (false), so that it answers what comes meanwhile late; false when no
// window manager runs or it cannot be reached.
bool HoldWindowManager(bool hold);
