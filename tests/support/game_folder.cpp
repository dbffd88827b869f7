/*
 * Gives each test a fresh temporary folder as its current directory and points the engine's
 * program folder, data root and executable path at it, in engine form. The destructor returns to
 * the previous directory. Construction and destruction both reset the loaders' engine-wide state,
 * so no test inherits another's. ReportCapture captures standard error through gtest from
 * construction until Text is first called.
 */
#include "tests/support/game_folder.h"

#include <cstring>
#include <fstream>

#include "core/compiler_link.h"
#include "core/config_files.h"
#include "core/engine_state.h"
#include "core/pack_files.h"
#include "core/program_paths.h"
#include "core/resource_files.h"
#include "core/scramble_keys.h"
#include "engine/session_state.h"
#include "platform/host_files.h"
#include "tests/support/test_paths.h"

void ResetLoaderState() {
    // The loader tests call the loaders without a start-up, which would reset
    // this; the appendix is the program entry's.
    ResetDataFileState();
    gExeAppendix = ExeAppendixState{};
    gQuitRequested = 0;
}

GameFolder::GameFolder(const std::string& hint) {
    dir = MakeTempDir(hint);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ResetLoaderState();
    std::string folder = EnginePath();
    // snprintf cuts a path that is too long for its buffer instead of writing past it.
    std::snprintf(gProgramPaths.programFolder, sizeof gProgramPaths.programFolder, "%s", folder.c_str());
    std::snprintf(gProgramPaths.dataRoot, sizeof gProgramPaths.dataRoot, "%s", folder.c_str());
    std::snprintf(gProgramPaths.executablePath, sizeof gProgramPaths.executablePath, "%sgame",
                  folder.c_str());
}

GameFolder::~GameFolder() {
    std::filesystem::current_path(previous);
    ResetLoaderState();
}

void GameFolder::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    std::filesystem::path p = dir / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void GameFolder::Write(const std::string& relative, const std::string& text) const {
    Write(relative, Bytes(text));
}

std::string GameFolder::EnginePath(const std::string& relative) const {
    std::string base = EnginePathFromHost(dir.string());
    // Adds the backslash only when it is missing, so the default empty relative path gives the
    // folder itself ending in a backslash.
    if (base.empty() || base.back() != '\\') base += '\\';
    std::string rel = relative;
    for (char& c : rel)
        if (c == '/') c = '\\';
    return base + rel;
}

ReportCapture::ReportCapture() { testing::internal::CaptureStderr(); }
ReportCapture::~ReportCapture() { Text(); }

const std::string& ReportCapture::Text() {
    // Only the first call collects the captured text; later calls and the destructor return what
    // it kept.
    if (capturing_) {
        text_ = testing::internal::GetCapturedStderr();
        capturing_ = false;
    }
    return text_;
}
