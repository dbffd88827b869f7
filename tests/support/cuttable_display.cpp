/*
 * Provides an X display number that relays to a real X server's socket and can be cut off. The
 * constructor claims a free number by creating its lock file, listens on that number's abstract
 * and filesystem sockets, and starts the relay thread. Relay accepts clients, opens one server
 * connection for each, and moves bytes both ways through poll. It stops on CutNow, on the
 * configured connection count, or when client bytes contain the configured pattern. It then closes
 * everything and marks the cut for WaitForCut. Settings are shared under lock_, and a pipe wakes
 * the poll.
 */
#include "tests/support/cuttable_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Display numbers far above the lowest free ones, which the tests' X servers
// (tests/support/x_server.sh, started with -noreset) pick first.
constexpr int kFirstNumber = 700;
// Numbers 700 to 999 are tried in order, and the first one claimed is used.
constexpr int kLastNumber = 999;
// How much one side may have waiting before the relay stops reading the other.
constexpr size_t kMaxWaiting = 4 << 20;

// An abstract name has a leading zero byte and its length counts no terminator. A filesystem
// path's length includes the terminating zero.
sockaddr_un SocketAddress(const std::string& path, bool abstract, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    std::memcpy(address.sun_path + offset, path.c_str(), path.size());
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return address;
}

// The listener is non-blocking, so accept in the relay never stalls. On failure the socket is
// closed and -1 is returned.
int Listen(const std::string& path, bool abstract) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    socklen_t length = 0;
    const sockaddr_un address = SocketAddress(path, abstract, &length);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Connects blocking and then switches to non-blocking, so the relay's reads and writes never
// stall.
int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    socklen_t length = 0;
    const sockaddr_un address = SocketAddress(path, false, &length);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// One client's connection and the relay's own connection to the server for it.
struct Link {
    // The accepted client socket; `server` is the relay's own connection to the real server for
    // this client.
    int client = -1;
    int server = -1;
    // Bytes read from one side and not yet written to the other. A partial write leaves the rest
    // for the next pass.
    std::string toServer, toClient;
    std::string tail;  // the client's last bytes, for a sequence sent in two pieces
};

// Reads what `from` has into `into`; false at its end or on an error.
bool ReadInto(int from, std::string* into) {
    // A read of 0 means the peer closed, and the result is false. EAGAIN and EINTR count as still
    // open.
    char buffer[65536];
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got > 0) {
        into->append(buffer, static_cast<size_t>(got));
        return true;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
}

// Writes what it can of `from` to `to`; false on an error.
bool WriteFrom(int to, std::string* from) {
    // Removes the written prefix, so unwritten bytes stay in front for the next pass.
    const ssize_t put = write(to, from->data(), from->size());
    if (put >= 0) {
        from->erase(0, static_cast<size_t>(put));
        return true;
    }
    return errno == EAGAIN || errno == EINTR;
}

}  // namespace

// Only names of the form ":N" are accepted. Otherwise nothing is set up, display_ stays empty and
// no relay runs.
CuttableDisplay::CuttableDisplay(const std::string& serverDisplay) {
    if (serverDisplay.size() < 2 || serverDisplay[0] != ':') return;
    serverSocket_ = "/tmp/.X11-unix/X" + serverDisplay.substr(1);
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    for (int number = kFirstNumber; number <= kLastNumber && display_.empty(); ++number) {
        // The lock file X servers keep tells them the number is taken.
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        // O_EXCL makes the claim fail when the lock file already exists, so a number in use is
        // skipped.
        const int held = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (held < 0) continue;
        char pid[16];
        // Ten digits and a newline, 11 bytes, which fit the 16-byte buffer.
        const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
        const bool written = write(held, pid, static_cast<size_t>(length)) == length;
        close(held);
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        listeners_[0] = written ? Listen(path, true) : -1;
        listeners_[1] = listeners_[0] >= 0 ? Listen(path, false) : -1;
        // If either socket could not listen, the number is released: the abstract listener is
        // closed and the lock removed before the next try.
        if (listeners_[1] < 0) {
            if (listeners_[0] >= 0) close(listeners_[0]);
            listeners_[0] = -1;
            unlink(lock.c_str());
            continue;
        }
        display_ = ":" + std::to_string(number);
        socketPath_ = path;
        lockPath_ = lock;
    }
    // The relay only runs when a number was claimed.
    if (!display_.empty()) relay_ = std::thread([this] { Relay(); });
}

// CutNow wakes the relay, which cuts and returns. Joining it before closing the pipe keeps the
// pipe open while the relay still polls it.
CuttableDisplay::~CuttableDisplay() {
    CutNow();
    if (relay_.joinable()) relay_.join();
    for (int fd : wake_)
        if (fd >= 0) close(fd);
    if (!lockPath_.empty()) unlink(lockPath_.c_str());
}

// The relay reads the count on its next loop pass. Counting starts at 1, so 0 never matches; a
// count of 2 relays the first connection and cuts at the second.
void CuttableDisplay::CutAtConnection(int count) {
    std::lock_guard lock(lock_);
    cutAtConnection_ = count;
}

// The relay reads the pattern on its next loop pass, and an empty pattern matches nothing.
void CuttableDisplay::CutWhenSent(const std::string& bytes) {
    std::lock_guard lock(lock_);
    cutWhenSent_ = bytes;
}

// The flag is set under the lock before the byte is written, so the woken relay sees it. A full,
// non-blocking pipe already holds bytes, so poll wakes anyway.
void CuttableDisplay::CutNow() {
    {
        std::lock_guard lock(lock_);
        cutRequested_ = true;
    }
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
}

// True once Cut has run, false when `limit` passes first.
bool CuttableDisplay::WaitForCut(std::chrono::milliseconds limit) {
    std::unique_lock lock(lock_);
    return cutSeen_.wait_for(lock, limit, [this] { return cut_; });
}

// Closing the listeners removes the abstract name, and unlinking removes the filesystem one, so
// later clients cannot connect.
void CuttableDisplay::Cut() {
    for (int& fd : listeners_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    unlink(socketPath_.c_str());
    std::lock_guard lock(lock_);
    cut_ = true;
    cutSeen_.notify_all();
}

// Runs on the relay thread until a cut or a poll error, then closes every link and calls Cut.
void CuttableDisplay::Relay() {
    std::vector<Link> links;
    int connections = 0;  // taken so far, the refused one included
    for (;;) {
        // The settings are copied under the lock once per pass, so a change takes effect after the
        // next wake-up.
        std::string pattern;
        int cutAt = 0;
        {
            std::lock_guard lock(lock_);
            if (cutRequested_) break;
            pattern = cutWhenSent_;
            cutAt = cutAtConnection_;
        }
        std::vector<pollfd> watched;
        // Layout relied on below: index 0 is the wake pipe, 1 and 2 are the listeners, and then
        // each link has a client entry followed by a server entry.
        watched.push_back({wake_[0], POLLIN, 0});
        for (int fd : listeners_) watched.push_back({fd, POLLIN, 0});
        for (const Link& link : links) {
            const short toClient = link.toClient.empty() ? 0 : POLLOUT;
            const short toServer = link.toServer.empty() ? 0 : POLLOUT;
            // A side stops being read once 4 MB wait for its peer, which bounds memory. Write
            // interest is only asked for when bytes are waiting, so poll does not spin.
            watched.push_back({link.client, static_cast<short>((link.toServer.size() < kMaxWaiting ? POLLIN : 0) | toClient), 0});
            watched.push_back({link.server, static_cast<short>((link.toClient.size() < kMaxWaiting ? POLLIN : 0) | toServer), 0});
        }
        // Waits with no timeout, since the wake pipe ends the wait. EINTR only starts another
        // pass.
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) break;
        char drained[64];
        // Empties the pipe, so it does not stay readable and spin the loop.
        while (read(wake_[0], drained, sizeof drained) > 0) {
        }
        bool cut = false;
        for (size_t i = 1; i <= 2 && !cut; ++i) {
            if (!(watched[i].revents & POLLIN)) continue;
            const int client = accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0) continue;
            // The refused connection counts too.
            if (++connections == cutAt) {
                close(client);
                cut = true;
                break;
            }
            const int server = ConnectTo(serverSocket_);
            if (server < 0) {
                close(client);
                continue;
            }
            links.push_back({client, server, {}, {}, {}});
        }
        // The links as they were polled (a link taken just now was not).
        const size_t polledLinks = (watched.size() - 3) / 2;
        std::vector<size_t> ended;
        for (size_t k = 0; k < polledLinks && !cut; ++k) {
            Link& link = links[k];
            const pollfd& client = watched[3 + 2 * k];
            const pollfd& server = watched[4 + 2 * k];
            bool open = true;
            // Hang-ups and errors are also read, so the read's false result ends the link.
            if (client.revents & (POLLIN | POLLHUP | POLLERR)) {
                const size_t before = link.toServer.size();
                open = ReadInto(link.client, &link.toServer);
                if (!pattern.empty() && link.toServer.size() > before) {
                    // The tail from earlier reads is prepended, so a pattern split across reads is
                    // found. With pattern "abc", a read ending "ab" followed by one starting "c"
                    // matches. The matching read is never written to the server, because the break
                    // skips the writes.
                    const std::string seen = link.tail + link.toServer.substr(before);
                    if (seen.find(pattern) != std::string::npos) {
                        cut = true;
                        break;
                    }
                    // Keeps the last pattern.size() bytes for the next read.
                    link.tail = seen.substr(seen.size() > pattern.size() ? seen.size() - pattern.size() : 0);
                }
            }
            if (open && (server.revents & (POLLIN | POLLHUP | POLLERR))) open = ReadInto(link.server, &link.toClient);
            if (open && !link.toServer.empty()) open = WriteFrom(link.server, &link.toServer);
            if (open && !link.toClient.empty()) open = WriteFrom(link.client, &link.toClient);
            if (!open) ended.push_back(k);
        }
        if (cut) break;
        // Erasing from the highest index down keeps the lower indexes valid.
        for (auto k = ended.rbegin(); k != ended.rend(); ++k) {
            close(links[*k].client);
            close(links[*k].server);
            links.erase(links.begin() + static_cast<std::ptrdiff_t>(*k));
        }
    }
    // On every way out of the loop, all links are closed and then Cut closes the listeners and
    // signals WaitForCut.
    for (Link& link : links) {
        close(link.client);
        close(link.server);
    }
    Cut();
}
