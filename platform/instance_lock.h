// Single-instance locks and the request that brings a running copy to the front.
//
// A named lock is a record lock on a file: it vanishes with the process,
// however it ends, and a child process made by fork does not inherit it. Lock files and sockets live in a folder only the
// current user can reach ($XDG_RUNTIME_DIR, else a private folder under /tmp),
// named by a hash of the Shift-JIS name.
#pragma once
#include <string>
#include <string_view>

enum class NamedMutexResult { kAcquired, kAlreadyExists, kFailed };

struct NamedMutex {
    int fd = -1;
    int listenFd = -1;  // front requests, while acquired
    std::string name;
    std::string lockPath;  // the locked file, while acquired
};

// Takes the lock of `name` without waiting. On kAcquired `mutex` holds it and
// listens for front requests of later copies (see PollFrontRequest).
NamedMutexResult AcquireNamedMutex(std::string_view name, NamedMutex* mutex);
// Gives the lock up; the handle is emptied. Safe on an empty handle.
void ReleaseNamedMutex(NamedMutex* mutex);

// Asks the copy that holds the lock of `name` to bring its window to the front.
// True when the request was delivered.
bool RequestInstanceToFront(std::string_view name);

// For the copy that holds the lock of `name`: true when one or more front
// requests arrived since the last call. Cheap enough for every frame; false
// when this process does not hold that lock.
bool PollFrontRequest(std::string_view name);
