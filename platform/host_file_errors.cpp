#include "platform/host_file_errors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_files.h"
#include "platform/text_encoding.h"

namespace {

std::string ParentOf(const std::string& hostPath) {
    const size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

}  // namespace

int WriteFailureReason(std::string_view enginePath, int error) {
    if (error != ENOENT) return error;
    std::string folder = ParentOf(HostPath(enginePath));
    for (;;) {
        struct stat st;
        if (stat(folder.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            // The nearest folder that exists: why nothing could be made in it.
            if (access(folder.c_str(), W_OK | X_OK) != 0) return errno;
            return error;
        }
        if (errno != ENOENT) return errno;
        const std::string parent = ParentOf(folder);
        if (parent == folder) return error;
        folder = parent;
    }
}

std::string HostPathForReports(std::string_view enginePath) {
    std::string host = HostPath(enginePath);
    // A path below the game's folder is shown from the root, as a file manager does.
    if (host.empty() || host.front() != '/') {
        char current[4096];
        if (getcwd(current, sizeof current)) host = std::string(current) + (host.empty() ? "" : "/" + host);
    }
    return Utf8ToSjis(host);
}
