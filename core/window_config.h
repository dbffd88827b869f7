// The configuration values that the engine windows read: the game title, the
// window kind and the sizing frame from the configuration file, whether frames
// run on the game thread, and whether this is a screen-saver build.
#pragma once

struct WindowConfigValues {
    const char* gameTitle = "";  // Shift-JIS; the caption of window 0 and of the quit question
    bool framedWindow = false;   // window kind: a window with caption and frame (else a bare popup)
    bool sizingFrame = false;    // the framed main window can be resized by the user
    bool gameThreadMode = false; // frames run on the game thread
    bool screenSaver = false;    // the executable carries a screen saver
};

// The values as the windows see them now.
WindowConfigValues ReadWindowConfig();

// Where ReadWindowConfig takes them from. The start-up copies the values of the
// configuration file and of the appended data here after reading them; tests
// set them directly.
extern WindowConfigValues gWindowConfigSource;
