#include "engine/program_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/engine_state.h"
#include "engine/engine_windows.h"
#include "core/error_report.h"
#include "engine/frame_loop.h"
#include "core/pack_files.h"
#include "core/program_paths.h"
#include "engine/screen_saver.h"
#include "core/shift_jis.h"
#include "engine/shutdown.h"
#include "engine/startup.h"
#include "platform/host_files.h"
#include "platform/host_paths.h"
#include "platform/instance_lock.h"
#include "platform/library_exit.h"
#include "platform/process.h"
#include "platform/termination_signals.h"

namespace {

// Held only while this copy decides whether it is the first one.
constexpr char kStartupMutexName[] = "mkhksv2";

void CopyPath(char* destination, const std::string& source) {
    std::strncpy(destination, source.c_str(), kMaxPath);
    destination[kMaxPath] = 0;
}

}  // namespace

void InitProgramPaths() {
    CopyPath(gProgramPaths.executablePath, HostExecutablePath());
    LowercaseAsciiInPlace(gProgramPaths.executablePath);

    // The instance name turns every separator into ':'; the program folder ends
    // after the last one. Trail bytes of two-byte characters are never separators.
    char* instance = gProgramPaths.instanceName;
    std::memcpy(instance, gProgramPaths.executablePath, sizeof gProgramPaths.instanceName);
    std::memcpy(gProgramPaths.programFolder, gProgramPaths.executablePath, sizeof gProgramPaths.programFolder);
    size_t folderEnd = 0;
    for (size_t i = 0; instance[i]; ++i) {
        const auto c = static_cast<uint8_t>(instance[i]);
        if (IsLeadByte(c)) {
            if (instance[i + 1] == 0) break;
            ++i;
            continue;
        }
        if (c == '\\' || c == '/') {
            instance[i] = ':';
            gProgramPaths.programFolder[i] = '\\';
            folderEnd = i + 1;
        }
    }
    gProgramPaths.programFolder[folderEnd] = 0;
    size_t n = std::strlen(gProgramPaths.programFolder);
    if (n == 0 || gProgramPaths.programFolder[n - 1] != '\\') {
        if (n < kMaxPath) {
            gProgramPaths.programFolder[n] = '\\';
            gProgramPaths.programFolder[n + 1] = 0;
        }
    }
    CopyPath(gProgramPaths.appDataFolder, HostApplicationDataFolder());
    CopyPath(gProgramPaths.documentsFolder, HostDocumentsFolder());
}

namespace {

int RunProgramOnce(int argc, char** argv, const ProgramOptions& options) {
    // From here on a terminating signal asks the game to end: it sets the quit
    // flag at once, so whatever the engine waits for (a started program, the
    // sound thread, the compiler, a paused game's focus) it stops waiting.
    InstallTerminationSignals(&gQuitRequested);
    gRunFailed = 0;
    NamedMutex startupMutex;
    const NamedMutexResult startup = AcquireNamedMutex(kStartupMutexName, &startupMutex);
    if (startup != NamedMutexResult::kAcquired) {
        // Ends without a window, as a second copy does; the message says why.
        if (startup == NamedMutexResult::kAlreadyExists) {
            std::fprintf(stderr, "qorvel: another copy of a game is starting at this moment; this one ends\n");
            return 0;
        }
        std::fprintf(stderr, "qorvel: the single-instance lock cannot be taken (%s)\n", std::strerror(errno));
        return 1;
    }
    InitProgramPaths();

    NamedMutex instanceMutex;
    const NamedMutexResult instance = AcquireNamedMutex(gProgramPaths.instanceName, &instanceMutex);
    const int lockError = errno;
    if (instance == NamedMutexResult::kAlreadyExists) {
        // The running copy raises its window unless it is minimised.
        RequestInstanceToFront(gProgramPaths.instanceName);
        std::fprintf(stderr, "qorvel: the game %s is already running; its window is brought to the front\n",
                     HostPath(HostExecutablePath()).c_str());
    } else if (instance == NamedMutexResult::kFailed) {
        std::fprintf(stderr, "qorvel: the single-instance lock cannot be taken (%s)\n", std::strerror(lockError));
    }
    ReleaseNamedMutex(&startupMutex);
    if (instance != NamedMutexResult::kAcquired) return instance == NamedMutexResult::kAlreadyExists ? 0 : 1;

    SetCurrentHostFolder(gProgramPaths.programFolder);
    ProbeExecutableAppendix();
    if (gExeAppendix.screenSaver && HandleScreenSaverCommandLine(argc, argv, options.backend) != 0) {
        ReleaseNamedMutex(&instanceMutex);
        return 0;
    }

    if (!InitWindowSystem(options.backend)) {
        std::fprintf(stderr, "qorvel: no display to open the game's window on\n");
        ReleaseNamedMutex(&instanceMutex);
        return 1;
    }
    SetEngineThreadsMayRun(true);
    if (StartEngine(argc, argv) == 0)
        RunMainLoop();
    else
        EndSessionOnTerminationSignal();  // a signal may have stopped the start-up: say so
    ShutdownEngine();
    SetEngineThreadsMayRun(false);
    ShutdownWindowSystem();
    ReleaseNamedMutex(&instanceMutex);

    if (gRestartOnExit.load()) {
        // The exact path of this executable as its own argument: nothing a shell
        // or a space in the path could reinterpret. The instance lock is already
        // released, so the new copy does not take itself for a second one.
        HostProcess restarted;
        if (SpawnProcess(HostExecutablePath(), {}, "", &restarted)) ReleaseProcess(&restarted);
    }
    // A run that a fatal error ended has failed, whatever the window's last
    // message carried.
    if (gRunFailed.load() && gQuitExitCode.load() == 0) return 1;
    return gQuitExitCode;
}

}  // namespace

int RunProgram(int argc, char** argv, const ProgramOptions& options) {
    const int code = RunProgramOnce(argc, argv, options);
    RestoreTerminationSignals();
    return code;
}
