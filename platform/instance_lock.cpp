#include "platform/instance_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

// FNV-1a, 64 bits: spreads names of any length over a fixed-size file name.
uint64_t HashName(std::string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// The folder for lock files and sockets; empty when no private one exists.
std::string LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
    std::string own = "/tmp/qorvel-" + std::to_string(geteuid());
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // A folder of that name made by someone else, or opened up, is not used.
    return IsPrivateFolder(own) ? own : std::string();
}

std::string LockPath(std::string_view name, const char* suffix) {
    std::string folder = LockFolder();
    if (folder.empty()) return {};
    char file[48];
    std::snprintf(file, sizeof file, "/qorvel-%016llx.%s", static_cast<unsigned long long>(HashName(name)), suffix);
    return folder + file;
}

bool SocketAddress(std::string_view name, sockaddr_un* address) {
    std::string path = LockPath(name, "sock");
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Listening sockets of the locks this process holds, by name.
std::mutex gListenersMutex;
std::map<std::string, int, std::less<>> gListeners;

// The locks are record locks of the process: a child made by fork (the message
// box of the window library runs in one) does not inherit them, so no process
// can outlive the engine holding its lock. They belong to the process, not to
// a descriptor, so the process keeps its own list of the lock files it holds:
// a second taker here is refused without touching the file, since closing any
// descriptor of a locked file would drop the lock.
std::mutex gHeldMutex;
std::set<std::string> gHeldLockFiles;

// Write-locks the whole file without waiting; errno tells why it failed.
bool LockWholeFile(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

int Listen(std::string_view name) {
    sockaddr_un address;
    if (!SocketAddress(name, &address)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Holding the lock makes any socket of this name a left-over of a copy that has ended.
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

NamedMutexResult AcquireNamedMutex(std::string_view name, NamedMutex* mutex) {
    *mutex = NamedMutex{};
    std::string path = LockPath(name, "lock");
    if (path.empty()) return NamedMutexResult::kFailed;
    std::lock_guard<std::mutex> held(gHeldMutex);
    if (gHeldLockFiles.count(path)) return NamedMutexResult::kAlreadyExists;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return NamedMutexResult::kFailed;
    if (!LockWholeFile(fd)) {
        bool taken = errno == EACCES || errno == EAGAIN;
        close(fd);
        return taken ? NamedMutexResult::kAlreadyExists : NamedMutexResult::kFailed;
    }
    gHeldLockFiles.insert(path);
    mutex->fd = fd;
    mutex->name = std::string(name);
    mutex->lockPath = path;
    // Without the socket the lock still works; later copies only cannot ask for the front.
    mutex->listenFd = Listen(name);
    if (mutex->listenFd >= 0) {
        std::lock_guard<std::mutex> hold(gListenersMutex);
        gListeners[mutex->name] = mutex->listenFd;
    }
    return NamedMutexResult::kAcquired;
}

void ReleaseNamedMutex(NamedMutex* mutex) {
    if (mutex->listenFd >= 0) {
        {
            std::lock_guard<std::mutex> hold(gListenersMutex);
            gListeners.erase(mutex->name);
        }
        sockaddr_un address;
        if (SocketAddress(mutex->name, &address)) unlink(address.sun_path);
        close(mutex->listenFd);
    }
    // The lock file stays: removing it would let two later copies lock two different files.
    if (mutex->fd >= 0) {
        std::lock_guard<std::mutex> held(gHeldMutex);
        close(mutex->fd);
        gHeldLockFiles.erase(mutex->lockPath);
    }
    *mutex = NamedMutex{};
}

bool RequestInstanceToFront(std::string_view name) {
    sockaddr_un address;
    if (!SocketAddress(name, &address)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The connection itself is the request: the holder counts connections and
    // closes them unread, so bytes sent after the connect could meet a closed
    // peer and report a delivered request as lost.
    const bool delivered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return delivered;
}

bool PollFrontRequest(std::string_view name) {
    int listenFd;
    {
        std::lock_guard<std::mutex> hold(gListenersMutex);
        auto it = gListeners.find(name);
        if (it == gListeners.end()) return false;
        listenFd = it->second;
    }
    // Asked every frame: the socket is only looked at, and a connection only
    // taken when one waits, so that an idle game makes no failing call.
    bool requested = false;
    pollfd waiting{listenFd, POLLIN, 0};
    while (poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN)) {
        int peer = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) break;
        // Only a process of the same user counts (the folder already keeps others out).
        ucred credentials;
        socklen_t length = sizeof credentials;
        if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == geteuid())
            requested = true;
        close(peer);
    }
    return requested;
}
