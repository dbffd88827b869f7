/*
 * Starts child processes with posix_spawn from an argument vector and tracks them through
 * HostProcess handles. SpawnProcess converts the engine path and Shift-JIS arguments, chooses
 * between a PATH search and a file in the current folder, then hands over to StartWithArgv, which
 * OpenWithDesktop also uses for xdg-open. ProcessHasEnded polls and WaitForProcess blocks, and
 * both keep the end and exit code in the handle so later calls do not wait again. Released
 * children go into a mutex-guarded list that SpawnProcess, ProcessHasEnded, ReleaseProcess and
 * OpenWithDesktop reap without blocking.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/host_files.h"
#include "platform/text_encoding.h"

extern char** environ;

namespace {

// Processes nobody waits for; reaped whenever the process functions run, so
// they do not linger as zombies.
std::mutex gReleasedMutex;
std::vector<int> gReleased;

void ReapReleased() {
    std::lock_guard<std::mutex> hold(gReleasedMutex);
    std::erase_if(gReleased, [](int id) {
        int status;
        pid_t r = waitpid(id, &status, WNOHANG);
        // An id leaves the list once waitpid has collected it, or on ECHILD when it is no longer
        // this process's child; 0 keeps it for a later pass.
        return r == id || (r < 0 && errno == ECHILD);
    });
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by signal 9 reports 137; -1 covers any other status.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool StartWithArgv(const std::string& path, bool searchPath, std::vector<std::string> argv,
                   const std::string& workingFolder, HostProcess* process) {
    *process = HostProcess{};
    // The pointers point into the strings of argv, which is taken by value so they stay valid
    // until the spawn.
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (auto& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Only the standard streams reach the child: no lock file, socket or
    // shared memory of the engine is inherited.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, so the
    // engine's handlers and ignored signals do not carry over.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t id = -1;
    int error = searchPath ? posix_spawnp(&id, path.c_str(), &actions, &attributes, pointers.data(), environ)
                           : posix_spawn(&id, path.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // On failure the handle keeps id -1, which the other functions treat as nothing started.
    if (error != 0) return false;
    process->id = id;
    return true;
}

}  // namespace

bool SpawnProcess(std::string_view program, const std::vector<std::string>& arguments,
                  std::string_view workingFolder, HostProcess* process) {
    ReapReleased();
    std::string path = HostPath(program);
    if (path.empty()) {
        *process = HostProcess{};
        return false;
    }
    bool searchPath = false;
    // A bare name that exists here gets "./" so that file runs instead of a PATH search: "tool"
    // present becomes "./tool", absent is searched.
    if (path.find('/') == std::string::npos) {
        if (access(path.c_str(), F_OK) == 0)
            path = "./" + path;
        else
            searchPath = true;
    }
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(path);
    for (const auto& a : arguments) argv.push_back(SjisToUtf8(a));
    std::string folder = workingFolder.empty() ? std::string() : HostPath(workingFolder);
    return StartWithArgv(path, searchPath, std::move(argv), folder, process);
}

bool ProcessHasEnded(HostProcess* process, int* exitCode) {
    ReapReleased();
    if (process->id < 0) {
        if (exitCode) *exitCode = -1;
        return true;
    }
    if (!process->ended) {
        int status;
        pid_t r;
        do r = waitpid(process->id, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == process->id) {
            process->ended = true;
            process->exitCode = ExitCodeOf(status);
        } else if (r < 0) {  // not our child any more: nothing left to wait for
            process->ended = true;
            process->exitCode = -1;
        }
    }
    if (process->ended && exitCode) *exitCode = process->exitCode;
    return process->ended;
}

int WaitForProcess(HostProcess* process) {
    if (process->id < 0) return -1;
    if (!process->ended) {
        int status;
        pid_t r;
        do r = waitpid(process->id, &status, 0);
        while (r < 0 && errno == EINTR);
        process->ended = true;
        // Any error other than EINTR ends the handle with -1.
        process->exitCode = r == process->id ? ExitCodeOf(status) : -1;
    }
    return process->exitCode;
}

void ReleaseProcess(HostProcess* process) {
    if (process->id >= 0 && !process->ended) {
        std::lock_guard<std::mutex> hold(gReleasedMutex);
        // A child already seen to end has been collected, so it is not queued.
        gReleased.push_back(process->id);
    }
    *process = HostProcess{};
    ReapReleased();
}

bool IsAddress(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;  // "c:" is a drive letter
    for (size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // Only the first character must be a letter: "h2:" is a scheme, "2h:" is not.
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

bool OpenWithDesktop(std::string_view target, HostProcess* process) {
    HostProcess local;
    HostProcess* out = process ? process : &local;
    std::string argument;
    if (IsAddress(target)) {
        argument = SjisToUtf8(target);
    } else {
        argument = HostPath(target);
        if (argument.empty()) return false;
        // Absolute, so that no name can be taken for an option of the opener.
        if (argument.front() != '/') {
            std::vector<char> cwd(4096);
            if (!getcwd(cwd.data(), cwd.size())) return false;
            argument = std::string(cwd.data()) + "/" + argument;
        }
    }
    ReapReleased();
    bool started = StartWithArgv("xdg-open", true, {"xdg-open", argument}, std::string(), out);
    // With no handle from the caller the opener is released, so it is reaped later instead of
    // lingering.
    if (started && !process) ReleaseProcess(out);
    return started;
}
