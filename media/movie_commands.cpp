// Slots 56, 57 and 58: a script's movie. Errors are reported after the movie
// lock is left, so an error box never holds up the window procedure's end of
// a movie.
#include <cstring>

#include "core/config_files.h"
#include "core/error_codes.h"
#include "core/window_records.h"
#include "core/error_report.h"
#include "media/movie_state.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/variables.h"

// Shared by the three commands and ResetMovieState; every write to it happens while gMovieLock is
// held.
MovieState gMovieState;
std::mutex gMovieLock;

namespace {

constexpr uint32_t kPlayMovieCommand = 56;
constexpr uint32_t kCloseMovieCommand = 57;
constexpr uint32_t kGetMovieInfoCommand = 58;

// The window of the first window record, or 0 while that record is absent; both back ends open
// their movie on it.
WindowHandle MainWindow() { return gWindows[0] ? gWindows[0]->window.load() : 0; }

// Starts the stored movie; returns the error to report (0 none).
int StartMovie() {
    MovieState& m = gMovieState;
    const MovieScreen screen = CurrentMovieScreen();
    // Any back end other than the device one takes the graph path. Its result maps -1 to the
    // empty-path error and -2 to the not-rendered error; any other nonzero result reports nothing
    // but leaves playing at 0.
    if (m.backEnd != kMovieBackEndDevice) {
        const MovieRect r = PlaceGraphMovie(m.rect, screen);
        const int result = OpenDirectShowMovie(MainWindow(), m.path, r.x, r.y, r.width, r.height, m.volume);
        if (result == 0) m.playing = 1;
        return result == -1 ? kErrorMovieEmptyPath : result == -2 ? kErrorMovieNotRendered : 0;
    }
    const MovieRect r = PlaceDeviceMovie(m.rect, screen);
    // On the device path, playing is set only when a movie window came back, and no error is ever
    // returned.
    m.movieWindow = OpenMciMovie(MainWindow(), m.path, r.x, r.y, r.width, r.height);
    SetMciMovieVolume(m.volume);
    if (m.movieWindow.load() != 0) m.playing = 1;
    return 0;
}

}  // namespace

void ResetMovieState() {
    std::lock_guard lock(gMovieLock);
    CloseDirectShowMovie();
    CloseMciMovie();
    MovieState& m = gMovieState;
    // Any setting other than the device value falls back to the graph back end.
    m.backEnd = gSettings.movieBackEnd == kMovieBackEndDevice ? kMovieBackEndDevice : kMovieBackEndGraph;
    m.path[0] = 0;
    m.playing = 0;
    m.movieWindow = 0;
    m.rect = {};
    // 256 is the default volume that CmdCloseMovie also restores.
    m.volume = 256;
}

bool IsMoviePlaying() {
    // The device back end counts as playing while its window exists; the other back end goes by
    // the playing flag.
    if (gMovieState.backEnd == kMovieBackEndDevice) return gMovieState.movieWindow.load() != 0;
    return gMovieState.playing.load() != 0;
}

// Slot 56: the movie's path, rectangle and volume; argument 1 starts or stops it.
enum PlayMovieArgument : uint32_t { kPlayPath = 0, kPlayStart = 1, kPlayVolume = 6 };

int8_t CmdPlayMovie() {
    if (!FillArgumentSlots(kPlayMovieCommand)) return kCommandFailed;
    int error = 0;
    char missing[kMoviePathSize] = {};
    {
        std::lock_guard lock(gMovieLock);
        MovieState& m = gMovieState;
        // The rectangle arguments are applied on every call. Absent ones are defaulted only when a
        // new path comes with them.
        ApplyRectArguments(&m.rect);
        if (const ArgumentSlot* path = FindArgument(kPlayPath)) {
            char normalised[kMoviePathSize];
            NormaliseMoviePath(path->text ? path->text : "", normalised);
            DefaultAbsentRectArguments(&m.rect);
            // The path is copied out so the error can name it once the lock is released. The
            // stored path, volume and start state stay as they were.
            if (!MovieFileReadable(normalised)) {
                std::memcpy(missing, normalised, sizeof missing);
                error = kErrorFileMissing;
            } else {
                SetMoviePath(normalised);
                m.playing = 0;
            }
        }
        if (!error) {
            if (const ArgumentSlot* volume = FindArgument(kPlayVolume)) {
                // The argument's value is truncated to 32 bits. The new volume is also pushed to
                // whichever back end is active.
                m.volume = static_cast<int32_t>(volume->value);
                m.backEnd != kMovieBackEndDevice ? SetDirectShowVolume(m.volume) : SetMciMovieVolume(m.volume);
            }
            if (const ArgumentSlot* start = FindArgument(kPlayStart)) {
                // Start values other than 0 and 1 change nothing.
                if (start->value == 1) {
                    error = StartMovie();
                } else if (start->value == 0) {
                    m.backEnd != kMovieBackEndDevice ? StopDirectShowMovie() : StopMciMovie();
                    m.playing = 0;
                }
            }
        }
    }
    // A missing file is fatal and names the path. Start and back-end errors are non-fatal and
    // carry no text.
    if (error == kErrorFileMissing) {
        ReportScriptError(kErrorFileMissing, kFatal, missing);
        return kCommandFailed;
    }
    if (error) {
        ReportScriptErrorNoArgs(error, kNonFatal);
        return kCommandFailed;
    }
    return kCommandContinue;
}

int8_t CmdCloseMovie() {
    if (!FillArgumentSlots(kCloseMovieCommand)) return kCommandFailed;
    // Unlike ResetMovieState, closing keeps the rectangle and the back end.
    std::lock_guard lock(gMovieLock);
    MovieState& m = gMovieState;
    if (m.backEnd != kMovieBackEndDevice)
        CloseDirectShowMovie();
    else
        CloseMciMovie();
    m.path[0] = 0;
    m.playing = 0;
    m.volume = 256;
    m.movieWindow = 0;
    return kCommandContinue;
}

// Slot 58: the first present of arguments 0..5 chooses the value written into
// the variable of argument 6.
enum MovieInfoArgument : uint32_t {
    kInfoPlaying = 0, kInfoX = 1, kInfoY = 2, kInfoWidth = 3, kInfoHeight = 4, kInfoVolume = 5, kInfoOut = 6
};

int8_t CmdGetMovieInfo() {
    if (!FillArgumentSlots(kGetMovieInfoCommand)) return kCommandFailed;
    const ArgumentSlot* out = FindArgument(kInfoOut);
    int64_t value = 0;
    bool chosen = false;
    {
        std::lock_guard lock(gMovieLock);
        const MovieState& m = gMovieState;
        // The entries are indexed by argument id, so their order must match kInfoPlaying through
        // kInfoVolume. For example, with arguments 3 and 5 present, the loop stops at 3 and writes
        // the width.
        const int64_t values[] = {m.playing.load() ? 1 : 0, m.rect.x, m.rect.y, m.rect.width, m.rect.height, m.volume};
        for (uint32_t id = kInfoPlaying; id <= kInfoVolume && !chosen; ++id) {
            if (!HasArgument(id)) continue;
            value = values[id];
            chosen = true;
        }
    }
    // Nothing is written when no selector argument is present or the output argument is absent.
    if (chosen && out) SetElementInt(out->variableNumber, out->element, value);
    return kCommandContinue;
}
