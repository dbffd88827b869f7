/*
 * Finds the running program's file and the user's data and documents folders on Linux. It follows
 * the XDG environment variables and the user-dirs file, and falls back to the home folder. Each
 * public function builds a host path from the environment, /proc or the password database, trims
 * trailing slashes, and passes it to EnginePathFromHost. An environment value counts only when it
 * starts with '/', so relative or empty settings fall through to the defaults.
 */
#include "platform/host_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/host_files.h"

namespace {

// HOME wins when it is absolute; otherwise the password entry of the effective user is used, and
// "/" when neither gives a folder.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// A lone "/" is kept, so the root folder never becomes an empty string.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return (value && value[0] == '/') ? std::string(value) : std::string();
}

// For a home of "/", plain joining would give "//.config"; for example home "/home/u" and rest
// "Documents" give "/home/u/Documents".
std::string JoinHome(const std::string& home, const std::string& rest) {
    return home == "/" ? "/" + rest : home + "/" + rest;
}

// XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path, as the user-dirs file writes it.
std::string DocumentsFromUserDirs(const std::string& home) {
    std::string configHome = AbsoluteEnv("XDG_CONFIG_HOME");
    if (configHome.empty()) configHome = JoinHome(home, ".config");
    std::ifstream file(configHome + "/user-dirs.dirs");
    std::string line;
    std::string found;
    while (std::getline(file, line)) {
        size_t start = line.find_first_not_of(" \t");
        // 18 is the length of "XDG_DOCUMENTS_DIR=". Leading blanks are allowed, and every other
        // key or comment line is skipped.
        if (start == std::string::npos || line.compare(start, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
        std::string value = line.substr(start + 18);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        // Only a double-quoted value is read; trailing CR and blanks were stripped first so that a
        // closing quote before them still matches.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        for (size_t i = 0; i < value.size(); ++i) {  // the file escapes with backslashes
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            path.push_back(value[i]);
        }
        // For example, "$HOME/Docs" with home "/home/u" gives "/home/u/Docs"; other relative
        // values are ignored.
        if (path.starts_with("$HOME"))
            path = home + path.substr(5);
        else if (path.front() != '/')
            continue;
        found = path;  // the last assignment wins, as in the shell
    }
    return found;
}

}  // namespace

std::string HostExecutablePath() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator, and a result that fills the whole buffer may have been cut
    // short, so that case returns empty, as a failure does.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    return EnginePathFromHost(std::string_view(buffer.data(), static_cast<size_t>(n)));
}

std::string HostApplicationDataFolder() {
    std::string folder = AbsoluteEnv("XDG_DATA_HOME");
    if (folder.empty()) folder = JoinHome(HomeFolder(), ".local/share");
    return EnginePathFromHost(WithoutTrailingSlash(folder));
}

std::string HostDocumentsFolder() {
    // Trimmed first so that "$HOME/..." and JoinHome do not double the slash: a HOME of "/home/u/"
    // becomes "/home/u".
    std::string home = WithoutTrailingSlash(HomeFolder());
    std::string folder = DocumentsFromUserDirs(home);
    if (folder.empty()) folder = JoinHome(home, "Documents");
    return EnginePathFromHost(WithoutTrailingSlash(folder));
}
