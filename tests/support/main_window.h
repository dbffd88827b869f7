// The game's first window as the platform sees it, for tests that look at
// what the engine put there.
#pragma once
#include "core/window_records.h"
#include "platform/window_system.h"

inline WindowHandle MainWindow() { return gWindows[0]->window.load(); }

// The movie picture the main window shows now (a failed check when it shows none).
inline ShownMoviePicture ShownPicture() {
    ShownMoviePicture p;
    EXPECT_TRUE(GetShownMoviePicture(MainWindow(), &p));
    return p;
}
