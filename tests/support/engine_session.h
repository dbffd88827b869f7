// A whole engine in this process on the null window backend: a game folder
// compiled from the script text form (its configuration packed, as a shipped
// game has it), the start-up, frames, and the shutdown.
#pragma once
#include <memory>
#include <string>

#include "platform/window_system.h"
#include "tests/support/game_folder.h"

class EngineSession {
public:
    // Compiles `source` (the text form of tools/qbc) into a fresh game folder.
    explicit EngineSession(const std::string& source, const std::string& hint = "session");
    ~EngineSession();

    // The start-up's result (0 when the game is ready to run). The real
    // windows of kSdl need a display (tests/support/virtual_display.h).
    int Start(WindowBackend backend = WindowBackend::kNull);
    // Runs up to `frames` frames; stops early when a frame asks to quit.
    // Returns the number of frames run.
    int RunFrames(int frames);
    bool QuitRequested() const;
    // The engine's shutdown, now rather than at the end of the session (what
    // it shows can then be checked). Runs once.
    void Shutdown();

    GameFolder& Game() { return *game_; }

private:
    std::unique_ptr<GameFolder> game_;
    bool started_ = false;
};
