#include "media/movie_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/audio_device.h"

namespace {

// A double that left the int32 range (a huge rectangle on a huge output) is held
// at its end rather than wrapped.
int32_t TruncToInt(double value) {
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// size x output / game, or size itself for a game dimension of 0.
int32_t ScaleSize(int32_t size, int32_t output, int32_t game) {
    return game == 0 ? size : TruncToInt(static_cast<double>(size) * output / game);
}

// output / game; 1 for a game dimension of 0, so an empty game size places the
// rectangle unscaled instead of at an infinite position.
double ScaleOf(int32_t output, int32_t game) { return game == 0 ? 1.0 : static_cast<double>(output) / game; }

}  // namespace

MovieRect PlaceGraphMovie(const MovieRect& game, const MovieScreen& s) {
    return {TruncToInt(s.offsetX + game.x * ScaleOf(s.outputWidth, s.gameWidth)),
            TruncToInt(s.offsetY + game.y * ScaleOf(s.outputHeight, s.gameHeight)),
            ScaleSize(game.width, s.outputWidth, s.gameWidth), ScaleSize(game.height, s.outputHeight, s.gameHeight)};
}

MovieRect PlaceDeviceMovie(const MovieRect& game, const MovieScreen& s) {
    int32_t outW = s.outputWidth, outH = s.outputHeight;
    int32_t offX = s.offsetX, offY = s.offsetY;
    if (s.scaleMode == 2) {
        const int64_t gw = s.gameWidth, gh = s.gameHeight, dw = s.displayWidth, dh = s.displayHeight;
        const double gwOrOne = gw == 0 ? 1.0 : static_cast<double>(gw);
        if (static_cast<double>(dh) > static_cast<double>(dw) * static_cast<double>(gh) / gwOrOne) {
            outW = static_cast<int32_t>(dw);
            outH = static_cast<int32_t>(gw == 0 ? dw : dw * gh / gw);
        } else {
            outW = static_cast<int32_t>(gh == 0 ? dh : dh * gw / gh);
            outH = static_cast<int32_t>(dh);
        }
        offX = (s.displayWidth - outW) / 2;
        offY = (s.displayHeight - outH) / 2;
    }
    // The position follows the same scale as the size: the fitted one with
    // scale mode 2, so the movie keeps its place inside the fitted picture.
    return {TruncToInt(game.x * ScaleOf(outW, s.gameWidth) + offX),
            TruncToInt(game.y * ScaleOf(outH, s.gameHeight) + offY), ScaleSize(game.width, outW, s.gameWidth),
            ScaleSize(game.height, outH, s.gameHeight)};
}

MovieRect PlaceEmbeddedPlayer(const MovieRect& game, const MovieScreen& s) {
    auto scale = [](int32_t v, int32_t output, int32_t gameSize) -> int32_t {
        if (gameSize == 0) return v;
        const int64_t r = static_cast<int64_t>(v) * output / gameSize;
        return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
    };
    return {static_cast<int32_t>(s.offsetX + scale(game.x, s.outputWidth, s.gameWidth)),
            static_cast<int32_t>(s.offsetY + scale(game.y, s.outputHeight, s.gameHeight)),
            scale(game.width, s.outputWidth, s.gameWidth), scale(game.height, s.outputHeight, s.gameHeight)};
}

int32_t GraphMovieVolume(int32_t volume) {
    // A negative volume has no logarithm: it is as silent as 0.
    if (volume <= 0) return kAudioVolumeMin;
    const double db = std::trunc(std::log10(volume / 256.0) * 40.0 * 100.0);
    return static_cast<int32_t>(std::clamp(db, static_cast<double>(kAudioVolumeMin), 0.0));
}

int32_t DeviceMovieLevel(int32_t volume) { return static_cast<int32_t>(static_cast<int64_t>(volume) * 1000 / 256); }

int32_t DeviceLevelToHundredthsDb(int32_t level) {
    if (level <= 0) return kAudioVolumeMin;
    const double db = std::trunc(2000.0 * std::log10(level / 1000.0));
    return static_cast<int32_t>(std::clamp(db, static_cast<double>(kAudioVolumeMin), 0.0));
}
