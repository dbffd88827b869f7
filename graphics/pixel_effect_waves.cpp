// The waves and the swirl: each output pixel takes one input pixel from a
// displaced position. The displacements come from the C library's sine and
// cosine, computed once per row, column or distance, never per pixel.
#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/pixel_effects.h"
#include "graphics/pixel_effects_internal.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr double kSwirlRadiansPerDegree = 0.017453292519444445;

// Per-row and per-column displacements of the waves, reused between calls.
std::vector<int64_t> gRowShift;
std::vector<int64_t> gColumnShift;

// The swirl's tables: turn per distance (rebuilt per call) and the distance
// of each pixel from the centre (kept for one rectangle size).
std::vector<int32_t> gSwirlCos;
std::vector<int32_t> gSwirlSin;
std::vector<uint16_t> gSwirlDistance;
int32_t gSwirlWidth = 0, gSwirlHeight = 0;

// trunc(sin or cos((i + phase) x k) x amplitude), the angle in single precision.
int64_t WaveShift(int64_t i, int64_t phase, int64_t amplitude, bool cosine) {
    const float angle = static_cast<float>(i + phase) * kRadiansPerDegree;
    const double s = cosine ? std::cos(static_cast<double>(angle)) : std::sin(static_cast<double>(angle));
    return static_cast<int64_t>(s * static_cast<double>(amplitude));
}

const uint16_t* SwirlDistances(int32_t w, int32_t h) {
    if (w != gSwirlWidth || h != gSwirlHeight || gSwirlDistance.empty()) {
        gSwirlDistance.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        const int32_t cx = w / 2, cy = h / 2;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                gSwirlDistance[static_cast<size_t>(y) * w + x] =
                    static_cast<uint16_t>(std::hypot(std::abs(x - cx), std::abs(y - cy)));
        gSwirlWidth = w;
        gSwirlHeight = h;
    }
    return gSwirlDistance.data();
}

}  // namespace

void ApplyWaveDistortion(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v,
                         int32_t w, int32_t direction) {
    const int64_t alongRows = direction == kWaveHorizontal || direction == kWaveBoth ? v : 0;
    const int64_t alongColumns = direction == kWaveVertical || direction == kWaveBoth ? v : 0;
    const int32_t rw = area.Columns(), rh = area.Rows();
    gRowShift.resize(static_cast<size_t>(rh));
    gColumnShift.resize(static_cast<size_t>(rw));
    for (int32_t y = area.y1; y <= area.y2; ++y) gRowShift[y - area.y1] = WaveShift(y, w, alongRows, false);
    for (int32_t x = area.x1; x <= area.x2; ++x) gColumnShift[x - area.x1] = WaveShift(x, w, alongColumns, true);
    for (int32_t y = area.y1; y <= area.y2; ++y) {
        uint32_t* dst = out + static_cast<ptrdiff_t>(y - area.y1) * rw;
        const int64_t dx = gRowShift[y - area.y1];
        for (int32_t x = area.x1; x <= area.x2; ++x) {
            const int64_t sx = std::clamp<int64_t>(x + dx, area.x1, area.x2);
            const int64_t sy = std::clamp<int64_t>(y + gColumnShift[x - area.x1], area.y1, area.y2);
            dst[x - area.x1] = in[sy * area.width + sx];
        }
    }
}

void SwirlImage(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v) {
    const int32_t w = area.Columns(), h = area.Rows();
    const int32_t cx = w / 2, cy = h / 2;
    const auto n = static_cast<int32_t>(1 + (std::hypot(w, h) + 1) * 0.5);
    gSwirlCos.resize(static_cast<size_t>(n));
    gSwirlSin.resize(static_cast<size_t>(n));
    // The centre turns by v / 10 degrees and the turn falls off linearly to 0 at
    // distance n.
    for (int32_t r = 0; r < n; ++r) {
        const double a = v / 10.0 - r * static_cast<double>(v) / (10.0 * n);
        gSwirlCos[r] = static_cast<int32_t>(std::cos(a * kSwirlRadiansPerDegree) * 256);
        gSwirlSin[r] = static_cast<int32_t>(std::sin(a * kSwirlRadiansPerDegree) * 256);
    }
    const uint16_t* distance = SwirlDistances(w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* dst = out + static_cast<ptrdiff_t>(y) * w;
        const uint16_t* d = distance + static_cast<ptrdiff_t>(y) * w;
        const int32_t dy = y - cy;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t dx = x - cx, c = gSwirlCos[d[x]], s = gSwirlSin[d[x]];
            const int32_t sx = std::clamp(((dx * c - dy * s) >> 8) + cx, 0, w - 1);
            const int32_t sy = std::clamp(((dx * s + dy * c) >> 8) + cy, 0, h - 1);
            dst[x] = in[static_cast<ptrdiff_t>(area.y1 + sy) * area.width + area.x1 + sx];
        }
    }
}

void ResetSwirlCache() {
    std::vector<uint16_t>().swap(gSwirlDistance);
    gSwirlWidth = gSwirlHeight = 0;
}
