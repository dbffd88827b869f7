// Running one test again in a child process on a virtual display (Xvfb), for the
// tests that need a real SDL window.
#pragma once
#include <string>

// What runs on the display besides the X server.
enum class VirtualDesktop { kBareServer, kWindowManager };

// True inside the child: the test then does its work. Outside, runs this test
// program again on a display of its own (tests/support/with_virtual_display.sh)
// with only `testName` (its gtest filter) and `childFlag` set in the
// environment, and reports the child's result and log as a test failure.
// With kWindowManager a window manager (openbox) manages the display's
// windows. Skips the test when Xvfb (or the window manager) is missing.
bool RunTestOnVirtualDisplay(const std::string& testName, const char* childFlag,
                             VirtualDesktop desktop = VirtualDesktop::kBareServer);
// Inside the child: whether a window manager runs on the display.
bool VirtualDisplayHasWindowManager();
