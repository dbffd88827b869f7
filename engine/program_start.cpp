/*
 * Starts a program, an address or a document for a script through a fixed order of attempts, and
 * can wait for it to end. While it waits, the window's messages are still dispatched.
 */
#include "engine/program_start.h"

#include <cstring>

#include "core/engine_state.h"
#include "engine/engine_windows.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/program_kind.h"

namespace {

// How often the wait checks the process and dispatches waiting messages.
constexpr uint32_t kWaitPollMs = 10;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Tried in order: an address goes to the desktop opener, and a runnable file is spawned with split
// arguments. A bare name is then tried through SpawnProcess, and anything left, including a bare
// name that failed, goes to the desktop opener.
bool StartProcess(const char* target, const char* parameters, HostProcess* process) {
    if (IsAddress(target)) return OpenWithDesktop(target, process);
    if (IsRunnableProgram(target)) return SpawnProcess(target, SplitProgramParameters(parameters), "", process);
    const bool bareName = !std::strchr(target, '\\') && !std::strchr(target, '/');
    if (bareName && SpawnProcess(target, SplitProgramParameters(parameters), "", process)) return true;
    return OpenWithDesktop(target, process);
}

// The engine's frame thread stands still while the program runs, as the
// script expects, but the window thread's events keep flowing (on the game
// thread the window thread pumps by itself).
void WaitWhilePumping(HostProcess* process) {
    // Once the loop stops or a quit is requested, the wait is given up and the process released
    // rather than killed, so the function still returns normally.
    while (!ProcessHasEnded(process)) {
        DispatchWaitingMessages();
        if (!gLoopAlive.load() || gQuitRequested.load()) {
            ReleaseProcess(process);
            return;
        }
        Sleep(kWaitPollMs);
    }
}

}  // namespace

// Example: a "b c" d\"e gives the three arguments a, b c and d"e. A lone "" gives one empty
// argument, since the quote toggles still end in a push.
std::vector<std::string> SplitProgramParameters(const char* parameters) {
    std::vector<std::string> arguments;
    const char* p = parameters ? parameters : "";
    while (*p) {
        while (IsBlank(*p)) ++p;
        if (!*p) break;
        std::string argument;
        bool quoted = false;
        for (; *p && (quoted || !IsBlank(*p)); ++p) {
            // Checked before the plain quote, so an escaped quote adds a literal quote and does
            // not toggle grouping.
            if (p[0] == '\\' && p[1] == '"') {
                argument.push_back('"');
                ++p;
            } else if (*p == '"') {
                quoted = !quoted;
            } else {
                argument.push_back(*p);
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

int StartScriptProgram(const char* target, const char* parameters, bool wait) {
    HostProcess process;
    // A null or empty target gives -1 without any attempt to start it.
    if (!target || !*target || !StartProcess(target, parameters, &process)) return -1;
    if (wait)
        WaitWhilePumping(&process);
    else
        ReleaseProcess(&process);
    return 0;
}
