// A game the test steps through its window commands: the test writes an
// action's number into $1001, the script does that action's commands in its
// next frame, sets $1001 back to 0 and idles until the next one. What a read
// action leaves in $1000 is taken back as one record.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "script/variables.h"

struct ScriptAction {
    int number;
    const char* commands;  // one command a line
};

// The script: `config` (its configuration line and declarations end with a
// newline), then the loop over `actions`.
inline std::string SteppedScript(const std::string& config, const std::vector<ScriptAction>& actions,
                                 const std::string& atStart = "") {
    std::string s = config + "int $1000[8] = -1\nint $1001 = 0\n:SYSTEM_START\n" + atStart + ":LOOP\n";
    for (const ScriptAction& action : actions) {
        s += "if $1001 == " + std::to_string(action.number) + "\n";
        std::istringstream lines(action.commands);
        for (std::string line; std::getline(lines, line);) s += "  " + line + "\n";
        s += "end\n";
    }
    return s + "$1001 = 0\nWait frames=1\nJumpToLabel label=\"LOOP\"\n";
}

// The commands that read window 0 into $1000: x, y, client width and height,
// full screen, maximised, minimised; window 1 gets the first four only.
inline constexpr const char* kReadMainCommands =
    "GetWindowInfo window=0 x=0 out=$1000[0]\nGetWindowInfo window=0 y=0 out=$1000[1]\n"
    "GetWindowInfo window=0 clientwidth=0 out=$1000[2]\nGetWindowInfo window=0 clientheight=0 out=$1000[3]\n"
    "GetWindowInfo window=0 fullscreen=0 out=$1000[4]\nGetWindowInfo window=0 maximized=0 out=$1000[5]\n"
    "GetWindowInfo window=0 minimized=0 out=$1000[6]";
inline constexpr const char* kReadSubCommands =
    "GetWindowInfo window=1 x=0 out=$1000[0]\nGetWindowInfo window=1 y=0 out=$1000[1]\n"
    "GetWindowInfo window=1 clientwidth=0 out=$1000[2]\nGetWindowInfo window=1 clientheight=0 out=$1000[3]";

struct WindowRead {
    int x = 0, y = 0, width = 0, height = 0, fullScreen = 0, maximised = 0, minimised = 0;
};

// What the last read action left in $1000.
inline WindowRead TakenWindowRead() {
    WindowRead r;
    int* fields[] = {&r.x, &r.y, &r.width, &r.height, &r.fullScreen, &r.maximised, &r.minimised};
    for (int i = 0; i < 7; ++i) *fields[i] = static_cast<int>(GetElementInt(1000, i));
    return r;
}
