// Where a movie or an embedded-player window lands in window 0, and how loud a
// movie plays: the arithmetic of the two movie back ends, kept apart from the
// players so it can be checked on its own.
#pragma once
#include <cstdint>

// The movie back ends chosen by settings field 0.
inline constexpr uint8_t kMovieBackEndDevice = 0;  // the device player: its window stays until closed
inline constexpr uint8_t kMovieBackEndGraph = 1;   // the filter-graph player: closed at the end

// A rectangle in window pixels (client area of window 0) or game pixels.
struct MovieRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MovieRect&) const = default;
};

// The facts of ScreenGeometry and window 0 that the placement reads.
struct MovieScreen {
    int32_t gameWidth = 0, gameHeight = 0;        // window 0's game size
    int32_t outputWidth = 0, outputHeight = 0;    // the picture's size on screen
    int32_t offsetX = 0, offsetY = 0;             // where the picture starts in the client area
    int32_t displayWidth = 0, displayHeight = 0;  // the client area's size
    uint8_t scaleMode = 1;                        // settings: 2 keeps the aspect and covers
};

// The filter-graph back end: the game rectangle scaled by output / game size
// and moved by the presentation offsets.
MovieRect PlaceGraphMovie(const MovieRect& game, const MovieScreen& screen);
// The device back end: the same scale, except that with scale mode 2 the movie
// is fitted into the display and centred there instead of covering it.
MovieRect PlaceDeviceMovie(const MovieRect& game, const MovieScreen& screen);
// The embedded player's host window: integer scaling by output / game size.
MovieRect PlaceEmbeddedPlayer(const MovieRect& game, const MovieScreen& screen);

// A volume 0..256 as the filter-graph player takes it: hundredths of a dB,
// 4000 x log10 (v / 256), -10000 (silent) for 0, held within -10000..0.
int32_t GraphMovieVolume(int32_t volume);
// A volume 0..256 as the device player's "setaudio" level 0..1000.
int32_t DeviceMovieLevel(int32_t volume);
// That level as the audio device takes it: a linear amplitude of level / 1000.
int32_t DeviceLevelToHundredthsDb(int32_t level);
