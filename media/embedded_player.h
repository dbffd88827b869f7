// The embedded player: a vector-animation control that a game can host in a
// child window of window 0 (slots 17, 18 and 19). No such control exists on
// this system, so every open takes the path of a control that could not be
// created: the commands keep their state (path, rectangle, the script's value,
// open or not) and answer "not playing, frame 0 of 0".
#pragma once
#include <cstdint>

#include "media/movie_arguments.h"

struct EmbeddedPlayerState {
    bool hostWindow = false;   // slot 17 made the host window (its place is kept; nothing is drawn)
    uint8_t open = 0;          // 1 after slot 17 made the window
    int32_t totalFrames = 0;   // the movie's frame count when hosted, else 0
    int32_t userValue = 0;     // argument 6 of the open, read back by slot 19
    MovieRect rect;            // game pixels of window 0
    MovieRect windowRect;      // where the host window lies, window pixels
    char path[kMoviePathSize] = {};
    int32_t referenceCount = 0;  // 1 while a control is held; never here
};
extern EmbeddedPlayerState gEmbeddedPlayer;

// Start-up: nothing open.
void ResetEmbeddedPlayerState();
// Hosts a control for the movie in the host window: the movie's total frames,
// or 0 when no control could be made, which is always the case here. The first
// request of a run says so on stderr.
int32_t HostEmbeddedPlayer(const char* enginePath);
int32_t IsEmbeddedPlayerPlaying();
int32_t GetEmbeddedPlayerFrame();
// Releases the control once when one is held (slot 18 and the shutdown).
int ReleaseEmbeddedPlayer();
// Window 0 changed size or mode: the host window, when there is one, is
// placed again from the player's rectangle.
void PositionEmbeddedPlayerWindow();
// The shutdown: the control released, the host window gone.
void ReleaseEmbeddedPlayerForShutdown();
