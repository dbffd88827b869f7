#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/host_path_containment.h"
#include "platform/text_encoding.h"

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

size_t Utf8CharLength(std::string_view text, size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t end = at + 1;
    while (end < text.size() && end < at + length && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - at;
}

// Whether a directory entry answers to a component of an engine path. ASCII
// letters match in either case: in UTF-8 every byte below 0x80 is a character
// of its own, so folding never touches part of a longer character. A '?' in
// the component stands for one character of the entry: it is what the
// conversion to Shift-JIS left of a character that code page 932 lacks (a
// folder "josé" reaches the engine as "jos?"), and Windows names cannot hold '?'.
bool MatchesComponent(std::string_view entry, std::string_view component) {
    size_t e = 0;
    for (char c : component) {
        if (e >= entry.size()) return false;
        if (c == '?') {
            e += Utf8CharLength(entry, e);
            continue;
        }
        if (FoldAscii(entry[e]) != FoldAscii(c)) return false;
        ++e;
    }
    return e == entry.size();
}

// The order in which Windows file systems list a folder: ASCII letters compared
// as capitals (so "_" sorts after the letters), everything else by code point,
// which the byte order of UTF-8 keeps.
bool ListsBefore(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c); };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (upper(a[i]) != upper(b[i])) return upper(a[i]) < upper(b[i]);
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Engine path to UTF-8 with "/" separators. The conversion comes first: in
// Shift-JIS a second byte may equal "\" (0x5C), in UTF-8 no byte of a
// two-byte character can.
std::string ToHostSeparators(std::string_view enginePath) {
    std::string utf8 = SjisToUtf8(enginePath);
    std::replace(utf8.begin(), utf8.end(), '\\', '/');
    return utf8;
}

// The entry of `folder` (a host path, "" for the current folder) that answers
// to `name` (see MatchesComponent); empty when there is none.
std::string FindEntryNoCase(const std::string& folder, std::string_view name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (dirent* entry = readdir(dir)) {
        std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == ".." || !MatchesComponent(entryName, name)) continue;
        if (best.empty() || entryName < best) best = entryName;
    }
    closedir(dir);
    return best;
}

std::string JoinHost(const std::string& folder, std::string_view name) {
    std::string joined = folder;
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined.append(name);
    return joined;
}

std::string FolderOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

std::string NameOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

std::atomic<uint32_t> gTempCounter{0};

// A name in `folder` that no other writer of this process or another one uses.
// Only the start of a long base name is kept, so the name stays within the
// file system's limit.
std::string UniqueSiblingName(const std::string& folder, std::string_view base) {
    std::string name = JoinHost(folder, ".");
    name.append(base.substr(0, 96));
    name += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(gTempCounter.fetch_add(1));
    return name;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SyncFolder(int folderFd) {
    return fsync(folderFd) == 0 || errno == EINVAL || errno == EROFS;  // some file systems cannot sync folders
}

// The folder a file is written into, open, and the file's name in it.
class WriteTarget {
public:
    WriteTarget() = default;
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;
    ~WriteTarget() { Close(); }
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fd = -1;
    std::string folder;  // host path of the folder as it was opened
    std::string name;
};

// The absolute path of the folder open as `fd`, links resolved, as the system
// names it; empty when it cannot tell.
std::string OpenFolderPath(int fd, const std::string& folder) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink(link, buffer, PATH_MAX);
    if (n > 0 && buffer[0] == '/') return std::string(buffer, static_cast<size_t>(n));
    // Without /proc: resolve the name and make sure it is the folder opened.
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved) return {};
    std::string result = resolved;
    std::free(resolved);
    struct stat opened, named;
    if (fstat(fd, &opened) != 0 || stat(result.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino)
        return {};
    return result;
}

// Opens the folder that holds `hostPath` and names the entry to write. With
// `followLink`, a symbolic link in that place is followed (a relative one from
// the folder it lies in), so the file it leads to is the one written; a link
// to a file not made yet leads to where it will be made. Gives up with ELOOP
// after 40 links, as the system does. With `inside`, every folder opened on
// the way must lie, links resolved, in one of those folders: one that does
// not gives EACCES before anything is written. The entry itself is never
// followed once it is known, so what is done to it stays in that folder.
bool OpenWriteTarget(std::string hostPath, bool followLink, const std::vector<std::string>* inside,
                     WriteTarget* target) {
    for (int hops = 0;; ++hops) {
        target->Close();
        target->folder = FolderOf(hostPath);
        target->name = NameOf(hostPath);
        if (target->name.empty() || target->name == "." || target->name == "..") {
            errno = EINVAL;
            return false;
        }
        target->fd = open(target->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (target->fd < 0) return false;
        if (inside && !ResolvedHostPathIsInside(OpenFolderPath(target->fd, target->folder), *inside)) {
            target->Close();
            errno = EACCES;
            return false;
        }
        struct stat st;
        if (!followLink || fstatat(target->fd, target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode))
            return true;
        if (hops >= 40) {
            errno = ELOOP;
            return false;
        }
        std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlinkat(target->fd, target->name.c_str(), link.data(), link.size());
        if (n <= 0) return false;
        if (static_cast<size_t>(n) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(link.data(), static_cast<size_t>(n));
        hostPath = next.front() == '/' ? next : JoinHost(target->folder, next);
    }
}

// Writes a new version of `given` through a temporary sibling: `fill` writes
// the contents into the descriptor; only a complete, flushed file is renamed
// over the target. `mode` gives the permission bits of the new file (-1: those
// of the old file when there is one, else the default for new files). A
// symbolic link stays a link: the file it leads to gets the new contents (see
// OpenWriteTarget for `inside`).
bool ReplaceThroughTemp(const std::string& given, int mode, const std::vector<std::string>* inside,
                        const std::function<bool(int fd)>& fill) {
    WriteTarget target;
    if (!OpenWriteTarget(given, true, inside, &target)) return false;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = NameOf(UniqueSiblingName(".", target.name));
        fd = openat(target.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    struct stat old;
    if (mode < 0 && fstatat(target.fd, target.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 07777;
    bool ok = (mode < 0 || fchmod(fd, static_cast<mode_t>(mode)) == 0) && fill(fd) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    // The entry is replaced as it stands: a link put there meanwhile is
    // replaced itself, never followed.
    if (ok) ok = renameat(target.fd, temp.c_str(), target.fd, target.name.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        unlinkat(target.fd, temp.c_str(), 0);
        errno = error;
        return false;
    }
    return SyncFolder(target.fd);
}

}  // namespace

std::string HostPath(std::string_view enginePath) {
    std::string given = ToHostSeparators(enginePath);
    struct stat st;
    if (given.empty() || lstat(given.c_str(), &st) == 0) return given;

    bool absolute = given.front() == '/';
    bool trailing = given.back() == '/';
    std::string mapped = absolute ? "/" : "";
    bool searching = true;  // false once a folder on the way is missing
    size_t pos = 0;
    while (pos < given.size()) {
        size_t end = given.find('/', pos);
        if (end == std::string::npos) end = given.size();
        std::string_view component(given.data() + pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        std::string candidate = JoinHost(mapped, component);
        if (searching && component != "." && component != "..") {
            if (lstat(candidate.c_str(), &st) != 0) {
                std::string match = errno == ENOENT ? FindEntryNoCase(mapped, component) : std::string();
                if (match.empty())
                    searching = false;
                else
                    candidate = JoinHost(mapped, match);
            }
        }
        mapped = std::move(candidate);
    }
    if (trailing && !mapped.empty() && mapped.back() != '/') mapped.push_back('/');
    return mapped;
}

std::string EnginePathFromHost(std::string_view hostPath) {
    std::string sjis = Utf8ToSjis(hostPath);
    // 0x2F is never the second byte of a Shift-JIS character.
    std::replace(sjis.begin(), sjis.end(), '/', '\\');
    return sjis;
}

FILE* OpenHostFile(std::string_view enginePath, const char* mode) {
    std::string withCloseOnExec = mode;
    withCloseOnExec.push_back('e');
    return std::fopen(HostPath(enginePath).c_str(), withCloseOnExec.c_str());
}

bool ReadHostFile(std::string_view enginePath, std::vector<uint8_t>* out) {
    int fd = open(HostPath(enginePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return false;
    }
    out->clear();
    if (S_ISREG(st.st_mode)) out->reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        out->insert(out->end(), chunk, chunk + n);
    }
    close(fd);
    return ok;
}

bool HostFileExists(std::string_view enginePath) {
    struct stat st;
    return stat(HostPath(enginePath).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool HostIsDirectory(std::string_view enginePath) {
    struct stat st;
    return stat(HostPath(enginePath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t HostFileSize(std::string_view enginePath) {
    struct stat st;
    if (stat(HostPath(enginePath).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

std::vector<HostDirectoryEntry> ListHostDirectory(std::string_view folder, bool* ok) {
    std::vector<HostDirectoryEntry> entries;
    std::string host = HostPath(folder);
    if (host.empty()) host = ".";
    DIR* dir = opendir(host.c_str());
    if (ok) *ok = dir != nullptr;
    if (!dir) return entries;
    std::vector<std::pair<std::string, bool>> found;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            isDirectory = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        found.emplace_back(std::string(name), isDirectory);
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return ListsBefore(a.first, b.first); });
    entries.reserve(found.size());
    for (auto& [name, isDirectory] : found) entries.push_back({Utf8ToSjis(name), isDirectory});
    return entries;
}

bool CreateHostDirectory(std::string_view enginePath, const std::vector<std::string>* inside) {
    std::string host = HostPath(enginePath);
    if (inside) {
        while (host.size() > 1 && host.back() == '/') host.pop_back();
        WriteTarget target;
        if (!OpenWriteTarget(host, false, inside, &target)) return false;
        if (mkdirat(target.fd, target.name.c_str(), 0777) == 0) return true;
        struct stat st;
        return errno == EEXIST && fstatat(target.fd, target.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (mkdir(host.c_str(), 0777) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// unlinkat in the folder of the path, that folder checked against `inside`.
bool UnlinkInside(std::string_view enginePath, const std::vector<std::string>* inside, int flags) {
    std::string host = HostPath(enginePath);
    if (!inside) return (flags & AT_REMOVEDIR ? rmdir(host.c_str()) : unlink(host.c_str())) == 0;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    WriteTarget target;
    return OpenWriteTarget(host, false, inside, &target) && unlinkat(target.fd, target.name.c_str(), flags) == 0;
}

}  // namespace

bool RemoveHostFile(std::string_view enginePath, const std::vector<std::string>* inside) {
    return UnlinkInside(enginePath, inside, 0);
}

bool RemoveHostDirectory(std::string_view enginePath, const std::vector<std::string>* inside) {
    return UnlinkInside(enginePath, inside, AT_REMOVEDIR);
}

bool RenameHostFile(std::string_view from, std::string_view to) {
    return rename(HostPath(from).c_str(), HostPath(to).c_str()) == 0;
}

bool CopyHostFile(std::string_view from, std::string_view to, const std::vector<std::string>* inside) {
    int source = open(HostPath(from).c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    struct stat st;
    if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(source);
        return false;
    }
    std::string target = HostPath(to);
    if (!target.empty() && target.back() == '/') target.pop_back();
    bool ok = ReplaceThroughTemp(target, static_cast<int>(st.st_mode & 0777), inside, [source](int fd) {
        uint8_t chunk[65536];
        for (;;) {
            ssize_t n = read(source, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!WriteAll(fd, chunk, static_cast<size_t>(n))) return false;
        }
    });
    close(source);
    return ok;
}

bool SetCurrentHostFolder(std::string_view enginePath) { return chdir(HostPath(enginePath).c_str()) == 0; }

std::string GetCurrentHostFolder() {
    std::vector<char> buffer(1024);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return EnginePathFromHost(buffer.data());
}

bool IsHostFolderWritable(std::string_view folder) {
    std::string host = HostPath(folder);
    if (host.empty()) host = ".";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string probe = UniqueSiblingName(host, "qvprobe");
        int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            unlink(probe.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool WriteHostFileAtomically(std::string_view enginePath, std::span<const uint8_t> bytes,
                             const std::vector<std::string>* inside) {
    std::string target = HostPath(enginePath);
    return ReplaceThroughTemp(target, -1, inside, [bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}
