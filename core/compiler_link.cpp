#include "core/compiler_link.h"

#include <atomic>
#include <cstring>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/program_paths.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "platform/shared_memory.h"

namespace {

std::atomic_ref<uint32_t> Flag(uint8_t* mapping, uint32_t offset) {
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(mapping + offset));
}

uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A quit request (a terminating signal) ends every wait for the compiler: the
// start-up then stops, and the compiler is left to finish on its own.
bool QuitRequested(HostProcess* compiler) {
    if (!gQuitRequested.load()) return false;
    ReleaseProcess(compiler);
    return true;
}

// False when a quit request came first.
bool WaitUntilEnded(HostProcess* compiler) {
    while (!ProcessHasEnded(compiler)) {
        if (QuitRequested(compiler)) return false;
        Sleep(10);
    }
    return true;
}

}  // namespace

int RunScriptCompiler(void (*whileCompiling)()) {
    // 1. Without the compiler there is nothing to develop with: the licence
    // notices are what such a copy shows.
    if (FILE* f = OpenHostFile(kCompilerPath, "rb")) {
        std::fclose(f);
    } else {
        gErrorDialogCaption = kLicenseInformationCaption;
        ReportErrorNoArgs(kErrorLicenseNotices, kFatal);
        return 1;
    }

    // 2, 3. The first mapping: owner-only, cleared, the version and the program folder.
    SharedMemory link;
    if (!CreateSharedMemory(kCompilerMappingName, kCompilerMappingSize, &link)) {
        ShowMessageBox(nullptr, "%s", kCompilerLinkFailedText);
        return -1;
    }
    uint8_t* m = link.Data();
    std::memset(m, 0, kCompilerMappingSize);
    for (int b = 0; b < 4; ++b) m[kLinkVersion + b] = uint8_t(kCompilerLinkVersion >> (8 * b));
    const size_t folderLength = strnlen(gProgramPaths.programFolder, kLinkDataFolderSize - 1);
    std::memcpy(m + kLinkDataFolder, gProgramPaths.programFolder, folderLength);  // the rest stays zero

    // 4. The compiler, started with an argument vector (no shell).
    HostProcess compiler;
    if (!SpawnProcess(kCompilerPath, {"qv"}, "", &compiler)) {
        link.Close();
        ShowMessageBox(nullptr, "%s", kCompilerStartFailedText);
        return 1;
    }

    // 5. Work of our own while it compiles.
    Sleep(10);
    if (whileCompiling) whileCompiling();

    // 6. The done flag is read before the end test, and once more after the end:
    // a compiler that finishes and exits between two polls has still finished.
    for (;;) {
        if (Flag(m, kLinkDoneFlag).load(std::memory_order_acquire) == 1) break;
        if (ProcessHasEnded(&compiler)) {
            if (Flag(m, kLinkDoneFlag).load(std::memory_order_acquire) == 1) break;
            return 1;
        }
        if (QuitRequested(&compiler)) return 1;
        Sleep(10);
    }

    // 7. The second mapping, cleared before the ready flag tells the compiler to fill it.
    uint32_t count = LoadU32(m + kLinkFileCount);
    uint32_t filesSize = LoadU32(m + kLinkFilesSize);
    SharedMemory files;
    if (!CreateSharedMemory(kCompilerFilesMappingName, filesSize ? filesSize : 16, &files)) {
        ReleaseProcess(&compiler);
        ShowMessageBox(nullptr, "%s", kCompilerLinkFailedText);
        return -1;
    }
    // A new object is zero-filled already: clearing it again would only touch every page.
    Flag(m, kLinkReadyFlag).store(1, std::memory_order_release);

    // 8. The compiler writes the files and ends.
    if (!WaitUntilEnded(&compiler)) return 1;

    // 9. One copy of the records; every length is checked against it.
    if (count > 0 && filesSize > 0) {
        std::vector<uint8_t> block(files.Data(), files.Data() + filesSize);
        if (!BuildCompilerFileList(std::move(block), count, &gCompilerFileList)) {
            ShowMessageBox(nullptr, "%s", kCompilerLinkFailedText);
            return -1;
        }
    }

    // 10. The result and the data folder (at most 260 bytes, always terminated).
    uint8_t result = m[kLinkResult];
    std::memcpy(gProgramPaths.dataRoot, m + kLinkDataFolder, kMaxPath);
    gProgramPaths.dataRoot[kMaxPath] = 0;
    files.Close();
    link.Close();

    // 11. Relative names (the data files, the save folder) resolve below the data folder.
    if (result != 1) return 1;
    if (!SetCurrentHostFolder(gProgramPaths.dataRoot)) {
        ReportError(kErrorFileUnreadable, kFatal, gProgramPaths.dataRoot);
        return 1;
    }
    return 0;
}
