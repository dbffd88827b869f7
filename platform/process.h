// Starting other programs: the script compiler, programs and documents that
// scripts open, the text editor, and the engine itself on restart.
//
// Programs are started with an argument vector, never through a shell, so no
// character of an argument can change what runs. Texts are Shift-JIS engine
// texts; they are converted to UTF-8 here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct HostProcess {
    int id = -1;         // process id; -1 when nothing was started
    bool ended = false;  // set once the end has been seen
    int exitCode = 0;    // valid when ended: the exit status, or 128 + signal number
};

// Starts `program` (an engine path; a bare name without separators that does
// not exist in the current folder is looked up on PATH) with `arguments`
// (argv[1] onwards) in `workingFolder` (empty: the engine's current folder).
// The child gets no descriptor of the engine. False when it could not be
// started, for instance because the program does not exist or may not be run.
bool SpawnProcess(std::string_view program, const std::vector<std::string>& arguments,
                  std::string_view workingFolder, HostProcess* process);

// Non-blocking: true (and the exit code) once the process has ended.
bool ProcessHasEnded(HostProcess* process, int* exitCode = nullptr);

// Blocks until the process ends; returns its exit code (-1 when nothing runs).
int WaitForProcess(HostProcess* process);

// The engine will not wait for this process: it is cleaned up after its end
// without blocking anyone. The handle is emptied.
void ReleaseProcess(HostProcess* process);

// True when the text starts with an address's scheme: a letter, then letters,
// digits, "+", "-" or ".", two characters or more in all, then ":" ("https:",
// "mailto:"). A letter and a colon alone is a drive letter: a path.
bool IsAddress(std::string_view text);

// Opens a document, folder or web address with the desktop's preferred
// program ("xdg-open" with exactly one argument). A path is an engine path and
// is handed over absolute; an address (IsAddress) is handed over as it stands.
// `process` (optional) receives the opener.
bool OpenWithDesktop(std::string_view target, HostProcess* process = nullptr);
