/*
 * Checks whether an engine path, as a host path, names a regular file that the real user may
 * execute.
 */
#include "platform/program_kind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/host_files.h"

bool IsRunnableProgram(std::string_view enginePath) {
    const std::string path = HostPath(enginePath);
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}
