/*
 * Checks paths for script commands that change files, and creates folder trees inside the game's
 * folders. IsPlainRelativePath walks the path byte by byte, stepping over Shift-JIS double-byte
 * characters. AllowFileChange needs that test and HostPathIsInside against the data root, program
 * and save folders, while AllowFileChangeInGameFolders needs only the containment. A refusal is
 * reported as a fatal script error naming the command and the path.
 */
#include "engine/file_command_paths.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/program_paths.h"
#include "core/shift_jis.h"
#include "platform/host_files.h"
#include "platform/host_path_containment.h"
#include "script/script_data.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsPlainRelativePath(const char* path) {
    if (IsSeparator(path[0])) return false;
    const auto first = static_cast<uint8_t>(path[0]);
    // first | 0x20 folds ASCII capitals, so both C: and c: count as drive letters.
    if (((first | 0x20) >= 'a' && (first | 0x20) <= 'z') && path[1] == ':') return false;
    size_t start = 0;
    for (size_t i = 0;; ++i) {
        const auto b = static_cast<uint8_t>(path[i]);
        if (b == 0 || IsSeparator(path[i])) {
            // Only a component of exactly two dots is refused; . and ... pass.
            if (i - start == 2 && path[start] == '.' && path[start + 1] == '.') return false;
            if (b == 0) return true;
            start = i + 1;
        } else if (IsLeadByte(b) && path[i + 1]) {
            ++i;  // a trail byte may be 0x5C, which is no separator there
        }
    }
}

std::vector<std::string> GameFolders() {
    return {gProgramPaths.dataRoot, gProgramPaths.programFolder, gProgramPaths.saveFolder};
}

bool AllowFileChange(const char* path, uint32_t command) {
    if (IsPlainRelativePath(path) && HostPathIsInside(path, GameFolders())) return true;
    ReportScriptError(kErrorPathOutsideGame, kFatal, GetCommandName(command), path);
    return false;
}

bool AllowFileChangeInGameFolders(const char* path, uint32_t command) {
    if (HostPathIsInside(path, GameFolders())) return true;
    ReportScriptError(kErrorPathOutsideGame, kFatal, GetCommandName(command), path);
    return false;
}

void CreateFolderTree(const char* folder) {
    const std::vector<std::string> inside = GameFolders();
    const size_t length = std::strlen(folder);
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<uint8_t>(folder[i]);
        if (IsLeadByte(b) && i + 1 < length) {
            ++i;
        } else if (b == '\\' && i > 0) {
            // Each prefix ending before a single-byte backslash is created, so save\a\b makes save
            // and save\a; the part after the last backslash is not created.
            CreateHostDirectory(std::string(folder, i), &inside);
        }
    }
}
