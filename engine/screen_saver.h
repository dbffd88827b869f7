// A game built as a screen saver (its appended data carries a preview picture)
// answers the screen-saver switches before anything else is set up: the
// version box, the preview drawn into another program's window, or a normal
// run on the whole desktop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_system.h"

enum class ScreenSaverAction : uint8_t {
    kVersionBox,  // no switch, or "/c": the box, then the end
    kPreview,     // "/p <window>": the preview inside that window until it goes
    kEnd,         // "/a": the end at once
    kRun,         // anything else ("/s" among them): the game runs
};
struct ScreenSaverRequest {
    ScreenSaverAction action = ScreenSaverAction::kRun;
    uint64_t parentWindow = 0;  // for kPreview
};
// `argc` and `argv` as the program got them (the program's name first). A
// switch is known by its first two characters: "/" or "-" and the letter in
// either case.
ScreenSaverRequest ClassifyScreenSaverSwitches(int argc, const char* const* argv);

// The preview picture: 32-bit B, G, R, A pixels, rows top-down.
struct PreviewPicture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
// Decodes the appended block's preview: a BMP of 24 bits per pixel whose rows
// carry no padding. False for anything else or a file too short for it.
bool DecodePreviewBitmap(const uint8_t* bytes, size_t size, PreviewPicture* out);

// Non-zero when the program is to end now (after the box, the preview or
// "/a"), 0 when it runs as the screen saver. The preview needs the window
// system, which it starts on `backend` and stops again.
int HandleScreenSaverCommandLine(int argc, char** argv, WindowBackend backend);
