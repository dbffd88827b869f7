/*
 * Resolves the source and build trees from the QORVEL_SOURCE_DIR and QORVEL_BINARY_DIR macros. It
 * also makes temporary folders, which a function-local static registers and deletes when the
 * program exits.
 */
#include "tests/support/test_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {
struct TempDirs {
    std::vector<std::filesystem::path> dirs;
    ~TempDirs() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during exit.
        for (auto& d : dirs) std::filesystem::remove_all(d, ec);
    }
};
TempDirs& Dirs() {
    static TempDirs dirs;
    return dirs;
}
}  // namespace

std::filesystem::path SourceDir() { return QORVEL_SOURCE_DIR; }
std::filesystem::path BinaryDir() { return QORVEL_BINARY_DIR; }
std::filesystem::path ToolPath(const std::string& name) { return BinaryDir() / name; }

std::filesystem::path MakeTempDir(const std::string& hint) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("qorvel-" + hint + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    // mkdtemp rewrites the XXXXXX in place, hence the writable NUL-terminated copy; if it fails,
    // the uncreated pattern path is returned and registered.
    char* made = mkdtemp(buf.data());
    std::filesystem::path p = made ? made : pattern;
    Dirs().dirs.push_back(p);
    return p;
}

std::string UniqueName(const char* base) { return std::string(base) + std::to_string(getpid()); }
