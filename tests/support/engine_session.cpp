#include "tests/support/engine_session.h"

#include <fstream>
#include <iterator>

#include "core/engine_state.h"
#include "core/frame_counters.h"
#include "engine/frame_loop.h"
#include "engine/shutdown.h"
#include "engine/startup.h"
#include "platform/dialogs.h"
#include "platform/window_system.h"
#include "tools/lib/pack_writer.h"
#include "tools/lib/script_text_compiler.h"

EngineSession::EngineSession(const std::string& source, const std::string& hint)
    : game_(std::make_unique<GameFolder>(hint)) {
    std::string error;
    EXPECT_TRUE(CompileScriptTextToFolder(source, game_->dir / "qvbin", &error)) << "compile: " << error;
    std::ifstream config(game_->dir / "qvbin" / "qvcfg.qbn", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(config)), {});
    std::vector<uint8_t> pack;
    EXPECT_TRUE(WritePackImage({{"qvbin\\qvcfg.qbn", bytes}}, 234, &pack, &error)) << error;
    game_->Write("data.qpf", pack);
}

EngineSession::~EngineSession() {
    Shutdown();
    SetDialogResponder(nullptr);
}

int EngineSession::Start(WindowBackend backend) {
    EXPECT_TRUE(InitWindowSystem(backend));
    started_ = true;
    static char arg0[] = "qorvel";
    static char* argv[] = {arg0, nullptr};
    const int result = StartEngine(1, argv);
    // Tests step the frames themselves and look at what each one drew. On a
    // loaded machine a frame can come late enough to be skipped, which would
    // make what a test sees depend on the clock; a script may still switch
    // skipping back on.
    gFrameTimer.frameSkipping = 0;
    return result;
}

int EngineSession::RunFrames(int frames) {
    int run = 0;
    while (run < frames) {
        ++run;
        if (RunFrame() != 0) break;
    }
    return run;
}

void EngineSession::Shutdown() {
    if (!started_) return;
    started_ = false;
    ShutdownEngine();
    ShutdownWindowSystem();
}

bool EngineSession::QuitRequested() const { return gQuitRequested.load() != 0; }
