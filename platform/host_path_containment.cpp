#include "platform/host_path_containment.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_files.h"

namespace {

std::string AbsoluteHostPath(std::string_view enginePath) {
    std::string host = HostPath(enginePath);
    if (!host.empty() && host.front() == '/') return host;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return {};
    return std::string(cwd) + "/" + host;
}

}  // namespace

std::string ResolvedHostPath(std::string_view enginePath) {
    std::string path = AbsoluteHostPath(enginePath);
    if (path.empty()) return {};
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Walk up to the deepest part that exists (as itself: a link counts).
    std::string missing;
    struct stat st;
    while (lstat(path.c_str(), &st) != 0) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return {};
        const std::string component = path.substr(slash + 1);
        if (component == "..") return {};  // never resolved lexically past a link
        if (!component.empty() && component != ".") missing = "/" + component + missing;
        path.resize(slash == 0 ? 1 : slash);
    }
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string result = resolved;
    std::free(resolved);
    if (result == "/" && !missing.empty()) return missing;
    return result + missing;
}

bool HostPathIsInside(std::string_view enginePath, const std::vector<std::string>& folders) {
    const std::string target = ResolvedHostPath(enginePath);
    if (target.empty()) return false;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string root = ResolvedHostPath(folder);
        if (root.empty()) continue;
        if (target == root) return true;
        if (root.back() != '/') root.push_back('/');
        if (target.starts_with(root)) return true;
    }
    return false;
}
