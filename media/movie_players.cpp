// The two movie back ends over one decoder. They differ where scripts can see
// it: the filter-graph player reports failures and is closed at the end of its
// movie; the device player reports nothing and keeps its window (and with it
// the suppressed frames) until the movie is closed.
#include <string>

#include "core/window_records.h"
#include "media/movie_state.h"
#include "media/sound_source.h"
#include "platform/host_files.h"

namespace {

// The wParam that OpenMciMovie's end message carries; HandleMovieDeviceNotify acts only on a
// notify with this value.
constexpr uintptr_t kDeviceNotifySuccessful = 1;

// Kept even without a decoder, so OpenDirectShowMovie can start from the place
// SetDirectShowVideoRect last accepted.
MovieRect gGraphRect;  // the filter-graph video window's place, window pixels

// Builds the decoder's output for either back end. Both handlers compare the generation posted as
// lParam with the current one, so an end message from an earlier, already closed movie is ignored.
MovieOutput OutputFor(WindowHandle window, const MovieRect& r, int32_t hundredthsDb, uint32_t endMessage,
                      uintptr_t endWParam) {
    MovieOutput o;
    o.x = r.x;
    o.y = r.y;
    o.width = r.width;
    o.height = r.height;
    o.audio = gDirectSound;
    o.volume = hundredthsDb;
    o.showPicture = [window](MoviePicture& picture, int32_t x, int32_t y) {
        SubmitMoviePicture(window, &picture.pixels, picture.width, picture.height, x, y);
    };
    const intptr_t generation = gMovieState.generation;
    // The failed flag is dropped: both back ends post the same end message whether or not the data
    // was damaged.
    o.ended = [window, endMessage, endWParam, generation](bool) {
        PostWindowMessage(window, endMessage, endWParam, generation);
    };
    return o;
}

// Window 0's handle, or 0 while its record does not exist.
WindowHandle MainWindow() { return gWindows[0] ? gWindows[0]->window.load() : 0; }

}  // namespace

void SetMoviePath(const char* path) { NormaliseMoviePath(path, gMovieState.path); }

// ---- The device player -------------------------------------------------------

int OpenMciMovie(WindowHandle window, const char* path, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Only one device movie exists at a time: the previous one is freed and its picture cleared
    // before the new file is tried.
    CloseMciMovie();
    MovieDecoder* decoder = nullptr;
    // A failed open leaves nothing playing and reports only 0; the device player gives no reason.
    if (!path[0] || OpenMovieDecoder(HostPath(path), &decoder) != kMovieOpened) return 0;
    // Bumped before OutputFor, so the end callback carries the new value and end messages from
    // older movies stop matching.
    ++gMovieState.generation;
    // Volume 0..256 becomes a level, then hundredths of a dB: 128 gives level 500, then trunc(2000
    // × log10 0.5) = -602.
    const int32_t db = DeviceLevelToHundredthsDb(DeviceMovieLevel(gMovieState.volume));
    if (!StartMovieDecoder(decoder, OutputFor(window, {x, y, width, height}, db, MM_MCINOTIFY, kDeviceNotifySuccessful))) {
        // The decoder is not yet in gMovieState.device, so it must be freed here or it would leak.
        CloseMovieDecoder(decoder);
        return 0;
    }
    gMovieState.device = decoder;
    return 1;
}

int SetMciMovieVolume(int32_t volume) {
    SetMovieDecoderVolume(gMovieState.device, DeviceLevelToHundredthsDb(DeviceMovieLevel(volume)));
    return 0;
}

int StopMciMovie() {
    StopMovieDecoder(gMovieState.device);
    return 0;
}

int CloseMciMovie() {
    if (gMovieState.device) {
        CloseMovieDecoder(gMovieState.device);
        gMovieState.device = nullptr;
        ClearMoviePicture(MainWindow());
    }
    return 0;
}

// ---- The filter-graph player ---------------------------------------------------

int OpenDirectShowMovie(WindowHandle window, const char* path, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t volume) {
    // An empty path returns before CloseDirectShowMovie, so the movie already playing keeps
    // playing.
    if (!path[0]) return -1;
    CloseDirectShowMovie();
    MovieDecoder* decoder = nullptr;
    if (OpenMovieDecoder(HostPath(path), &decoder) != kMovieOpened) return -2;
    // Stored before the rectangle and start, so a later failure returning -2 leaves the decoder
    // for the next CloseDirectShowMovie to free.
    gMovieState.graph = decoder;
    if (SetDirectShowVideoRect(x, y, width, height) != 0) return -2;
    ++gMovieState.generation;
    // GraphMovieVolume maps 128 to trunc(4000 × log10 0.5) = -1204.
    if (!StartMovieDecoder(decoder, OutputFor(window, gGraphRect, GraphMovieVolume(volume), kMovieEventMessage, 0)))
        return -2;
    return 0;
}

int SetDirectShowVideoRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The video window takes no negative size and none the decoder would refuse.
    if (width < 0 || height < 0 || width > kMaxMoviePictureSide || height > kMaxMoviePictureSide) return -1;
    gGraphRect = {x, y, width, height};
    // An ended decoder is not moved; only gGraphRect changes.
    if (gMovieState.graph && GetMovieDecoderStats(gMovieState.graph).ended == false)
        SetMovieDecoderRect(gMovieState.graph, x, y, width, height);
    return 0;
}

int SetDirectShowVolume(int32_t volume) {
    SetMovieDecoderVolume(gMovieState.graph, GraphMovieVolume(volume));
    return 0;
}

int StopDirectShowMovie() {
    StopMovieDecoder(gMovieState.graph);
    return 0;
}

void CloseDirectShowMovie() {
    if (!gMovieState.graph) return;
    CloseMovieDecoder(gMovieState.graph);
    gMovieState.graph = nullptr;
    ClearMoviePicture(MainWindow());
}

// ---- The window procedure's side ------------------------------------------------

void HandleMovieGraphEvents(intptr_t lParam) {
    std::lock_guard lock(gMovieLock);
    // A stale generation or no graph movie means the message belongs to a movie already closed.
    if (!gMovieState.graph || lParam != static_cast<intptr_t>(gMovieState.generation)) return;
    if (!GetMovieDecoderStats(gMovieState.graph).ended) return;
    CloseDirectShowMovie();
    gMovieState.playing = 0;
}

void HandleMovieDeviceNotify(uintptr_t wParam, intptr_t lParam) {
    std::lock_guard lock(gMovieLock);
    // With no movie window, or a notify other than the successful end, playing stays set.
    if (gMovieState.movieWindow.load() == 0 || wParam != kDeviceNotifySuccessful) return;
    if (lParam != static_cast<intptr_t>(gMovieState.generation)) return;
    gMovieState.playing = 0;
}

void PositionMovieWindow() {
    std::lock_guard lock(gMovieLock);
    MovieState& m = gMovieState;
    if (m.playing.load() == 0) return;
    const MovieScreen screen = CurrentMovieScreen();
    if (m.backEnd != kMovieBackEndDevice) {
        const MovieRect r = PlaceGraphMovie(m.rect, screen);
        SetDirectShowVideoRect(r.x, r.y, r.width, r.height);  // a refused place keeps the old one
    } else {
        const MovieRect r = PlaceDeviceMovie(m.rect, screen);
        // A size SetMovieDecoderRect refuses leaves the device movie where it was.
        SetMovieDecoderRect(m.device, r.x, r.y, r.width, r.height);
    }
}

void CloseMoviesForShutdown() {
    std::lock_guard lock(gMovieLock);
    // Both back ends are closed under gMovieLock; the decoder threads never wait for that lock, so
    // joining them here cannot deadlock.
    CloseDirectShowMovie();
    CloseMciMovie();
    gMovieState.playing = 0;
}
