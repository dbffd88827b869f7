#include "platform/stale_temp_files.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/host_files.h"

namespace {

bool AllDigits(std::string_view text) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The writer's process id of a name ".BASE.tmp-PID-N", 0 for any other name.
pid_t WriterOfTempName(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return 0;
    const size_t marker = name.rfind(".tmp-");
    if (marker == std::string_view::npos || marker < 2) return 0;
    std::string_view rest = name.substr(marker + 5);
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return 0;
    std::string_view pid = rest.substr(0, dash), counter = rest.substr(dash + 1);
    if (!AllDigits(pid) || !AllDigits(counter)) return 0;
    const long value = std::stol(std::string(pid));
    return value > 0 && value <= 0x3FFFFFFF ? static_cast<pid_t>(value) : 0;
}

// A process that is gone: signal 0 finds no such process. One that exists but
// belongs to someone else (EPERM) counts as alive.
bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int RemoveStaleTempFilesBeside(std::string_view enginePath) {
    std::string host = HostPath(enginePath);
    const size_t slash = host.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const pid_t writer = WriterOfTempName(entry->d_name);
        if (writer == 0 || writer == getpid() || !ProcessIsGone(writer)) continue;
        if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}
