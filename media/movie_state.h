// The one movie a game shows at a time: its state, the two back ends (the
// filter-graph player, closed when its movie ends, and the device player, whose
// window stays until the movie is closed) and what the frame, the window
// procedure and the shutdown ask of them.
//
// Threads: the command handlers run on the frame thread, the end of a movie is
// handled by window 0's procedure on the window thread. Both hold gMovieLock
// while they touch MovieState; the decoder thread never takes it, so a close
// under the lock can wait for that thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "media/movie_arguments.h"
#include "media/movie_decoder.h"
#include "platform/window_messages.h"

struct MovieState {
    uint8_t backEnd = kMovieBackEndGraph;  // from the settings file
    char path[kMoviePathSize] = {};
    std::atomic<uint8_t> playing{0};       // frames are suppressed while set (filter-graph back end)
    std::atomic<int32_t> movieWindow{0};   // device back end: 1 once its movie opened
    MovieRect rect;                        // game pixels of window 0
    int32_t volume = 256;
    MovieDecoder* graph = nullptr;         // the filter-graph back end's open movie
    MovieDecoder* device = nullptr;        // the device back end's open movie
    uint32_t generation = 0;               // names the open movie in its end message
};
extern MovieState gMovieState;
extern std::mutex gMovieLock;

// Start-up: no movie, the back end from the settings.
void ResetMovieState();
// The frame loop composes and presents nothing while this holds.
bool IsMoviePlaying();

// The back ends; every one is called with gMovieLock held.
void SetMoviePath(const char* path);
int OpenMciMovie(WindowHandle window, const char* path, int32_t x, int32_t y, int32_t width, int32_t height);
int SetMciMovieVolume(int32_t volume);
int StopMciMovie();
int CloseMciMovie();
int OpenDirectShowMovie(WindowHandle window, const char* path, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t volume);
int SetDirectShowVideoRect(int32_t x, int32_t y, int32_t width, int32_t height);
int SetDirectShowVolume(int32_t volume);
int StopDirectShowMovie();
void CloseDirectShowMovie();

// Window 0's procedure: the filter-graph player's event message (WM_APP + 1)
// and the device player's notification (MM_MCINOTIFY). lParam names the movie
// that posted it; a message from a movie closed since then does nothing.
void HandleMovieGraphEvents(intptr_t lParam);
void HandleMovieDeviceNotify(uintptr_t wParam, intptr_t lParam);

// Window 0 changed size or mode: a playing movie's pictures are placed again
// from its rectangle with the mapping of its start. Takes gMovieLock.
void PositionMovieWindow();

// The shutdown: both back ends closed.
void CloseMoviesForShutdown();
