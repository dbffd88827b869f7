/*
 * Turns an engine path into an absolute host path with its symbolic links resolved, and checks
 * whether such a path lies inside given folders. ResolvedHostPath makes the path absolute against
 * the current folder and walks up to the deepest part that exists. realpath resolves that part and
 * the missing rest is appended; a link to nothing is followed by hand with readlink, at most
 * kMaxLinkHops times. The containment checks resolve each allowed folder the same way and compare
 * whole path components.
 */
#include "platform/host_path_containment.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_files.h"

namespace {

// Links followed by hand before giving up, as the system does.
constexpr int kMaxLinkHops = 40;

std::string AbsoluteHostPath(std::string_view enginePath) {
    std::string host = HostPath(enginePath);
    // Other paths are joined to getcwd, and a getcwd failure gives an empty result, which callers
    // treat as unresolvable.
    if (!host.empty() && host.front() == '/') return host;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {};
    return std::string(cwd) + "/" + host;
}

std::string ParentOf(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    // A slash at position 0 means the path is a direct child of the root.
    return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

}  // namespace

std::string ResolvedHostPath(std::string_view enginePath) {
    std::string path = AbsoluteHostPath(enginePath);
    if (path.empty()) return {};
    for (int hops = 0;; ++hops) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // Walk up to the deepest part that exists (as itself: a link counts).
        std::string missing;
        struct stat st;
        // lstat treats a final link as existing even when its target does not. For example,
        // "/a/b/new/f.txt" with only "/a/b" present leaves path "/a/b" and missing "/new/f.txt".
        while (lstat(path.c_str(), &st) != 0) {
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos) return {};
            const std::string component = path.substr(slash + 1);
            if (component == "..") return {};  // never resolved lexically past a link
            if (!component.empty() && component != ".") missing = "/" + component + missing;
            path.resize(slash == 0 ? 1 : slash);
        }
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            std::string result = resolved;
            std::free(resolved);
            // Keeps a lone existing root from giving "//x".
            if (result == "/" && !missing.empty()) return missing;
            return result + missing;
        }
        // A link to nothing (yet): a write through it makes the file where it
        // leads, so that is where the path lies.
        if (errno != ENOENT || !S_ISLNK(st.st_mode) || hops >= kMaxLinkHops) return {};
        // A link's st_size is its target's length, with PATH_MAX used when it is 0. The extra byte
        // lets a completely filled buffer show that the target was cut short.
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
        target.resize(static_cast<size_t>(n));
        // A relative target is taken from the link's own folder; the missing rest is appended
        // again and the loop resolves once more.
        path = (target.front() == '/' ? target : ParentOf(path) + "/" + target) + missing;
    }
}

bool ResolvedHostPathIsInside(const std::string& target, const std::vector<std::string>& folders) {
    if (target.empty()) return false;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string root = ResolvedHostPath(folder);
        if (root.empty()) continue;
        if (target == root) return true;
        // The trailing slash makes the prefix test match whole components only: "/home/a" does not
        // contain "/home/ab".
        if (root.back() != '/') root.push_back('/');
        if (target.starts_with(root)) return true;
    }
    return false;
}

bool HostPathIsInside(std::string_view enginePath, const std::vector<std::string>& folders) {
    return ResolvedHostPathIsInside(ResolvedHostPath(enginePath), folders);
}
