// The effects that change each pixel on its own: brightness, colour balance,
// threshold, negative, saturation, sepia and the fills. Brightness and colour
// balance go through byte tables built per call; the others are a few integer
// operations per channel.
#include <algorithm>

#include "graphics/pixel_effects.h"

namespace {

inline uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 255u; }
inline uint32_t Pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | (g << 8) | (r << 16) | (a << 24);
}

// Runs `pixel` over every pixel of the rectangle into the rectangle-sized `out`.
template <class PixelFn>
void MapRect(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, PixelFn pixel) {
    const int32_t rw = area.Columns();
    for (int32_t y = area.y1; y <= area.y2; ++y) {
        const uint32_t* row = in + static_cast<ptrdiff_t>(y) * area.width + area.x1;
        uint32_t* dst = out + static_cast<ptrdiff_t>(y - area.y1) * rw;
        for (int32_t i = 0; i < rw; ++i) dst[i] = pixel(row[i]);
    }
}

// The same in place over the rectangle of a full-size image.
template <class PixelFn>
void MapRectInPlace(uint32_t* image, const PixelEffectArea& area, PixelFn pixel) {
    for (int32_t y = area.y1; y <= area.y2; ++y) {
        uint32_t* row = image + static_cast<ptrdiff_t>(y) * area.width;
        for (int32_t x = area.x1; x <= area.x2; ++x) row[x] = pixel(row[x]);
    }
}

// One table per channel (B, G, R) applied to the colour bytes; A is kept.
void MapThroughTables(uint32_t* out, const uint32_t* in, const PixelEffectArea& area,
                      const uint8_t (&tables)[3][256]) {
    MapRect(out, in, area, [&](uint32_t p) {
        return Pack(tables[0][Channel(p, 0)], tables[1][Channel(p, 8)], tables[2][Channel(p, 16)],
                    p >> 24);
    });
}

// Colour balance of one channel: the level moves every value toward 255
// (above 0x80) or toward 0 (below).
void BuildBalanceTable(int32_t level, uint8_t* table) {
    const int32_t up = std::max(level - 128, 0), down = std::max(128 - level, 0);
    for (int32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i + (((255 - i) * up) >> 7) - ((i * down) >> 7));
}

// Saturation of one pixel. Below 128 every channel moves toward the mean by
// (128 - v) / 128; above, away from it by (v - 128) / 128, with the factor
// lowered channel by channel so that none leaves 0..255 and the hue stays.
uint32_t SaturatePixel(uint32_t p, int32_t v) {
    const int32_t u[3] = {static_cast<int32_t>(Channel(p, 0)), static_cast<int32_t>(Channel(p, 8)),
                          static_cast<int32_t>(Channel(p, 16))};
    const int32_t m = (u[0] + u[1] + u[2]) / 3;
    int32_t o[3];
    if (v < 128) {
        const int32_t t = 128 - v;
        for (int c = 0; c < 3; ++c) o[c] = u[c] + (((m - u[c]) * t) >> 7);
    } else {
        int32_t s = v - 128;
        for (int c = 0; c < 3; ++c) {
            const int32_t d = u[c] - m;
            const int32_t moved = u[c] + ((d * s) >> 7);
            if (moved > 255) s = std::min(s, ((255 - u[c]) * 128) / d);
            if (moved < 0) s = std::min(s, (-128 * u[c]) / d);
        }
        for (int c = 0; c < 3; ++c) o[c] = u[c] + (((u[c] - m) * s) >> 7);
    }
    return Pack(static_cast<uint32_t>(o[0]), static_cast<uint32_t>(o[1]), static_cast<uint32_t>(o[2]), p >> 24);
}

}  // namespace

void AdjustBrightness(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v) {
    const int64_t d = int64_t{v} - 128;
    uint8_t tables[3][256];
    for (int32_t u = 0; u < 256; ++u) tables[0][u] = static_cast<uint8_t>(std::clamp<int64_t>(u + d, 0, 255));
    std::copy(tables[0], tables[0] + 256, tables[1]);
    std::copy(tables[0], tables[0] + 256, tables[2]);
    MapThroughTables(out, in, area, tables);
}

void AdjustColourBalance(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v) {
    uint8_t tables[3][256];
    BuildBalanceTable(v & 255, tables[0]);
    BuildBalanceTable((v >> 8) & 255, tables[1]);
    BuildBalanceTable((v >> 16) & 255, tables[2]);
    MapThroughTables(out, in, area, tables);
}

void ThresholdMonochrome(uint32_t* image, const PixelEffectArea& area, int32_t v) {
    const int64_t limit = 3 * int64_t{v};
    MapRectInPlace(image, area, [&](uint32_t p) {
        const int64_t sum = Channel(p, 0) + Channel(p, 8) + Channel(p, 16);
        return (p & 0xFF000000u) | (sum >= limit ? 0x00FFFFFFu : 0u);
    });
}

void InvertColours(uint32_t* out, const uint32_t* in, const PixelEffectArea& area) {
    MapRect(out, in, area, [](uint32_t p) { return p ^ 0x00FFFFFFu; });
}

void AdjustSaturation(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v) {
    MapRect(out, in, area, [v](uint32_t p) { return SaturatePixel(p, v); });
}

void ConvertToSepia(uint32_t* out, const uint32_t* in, const PixelEffectArea& area) {
    MapRect(out, in, area, [](uint32_t p) {
        const int32_t y = static_cast<int32_t>(306 * Channel(p, 16) + 601 * Channel(p, 8) + 117 * Channel(p, 0)) * 1024;
        const int32_t b = std::max(0, (y - 46347025) >> 20);
        const int32_t g = std::max(0, (y - 287585) >> 20);
        const int32_t r = std::min(255, (y + 18748416) >> 20);
        return Pack(static_cast<uint32_t>(b), static_cast<uint32_t>(g), static_cast<uint32_t>(r), p >> 24);
    });
}

bool FillRectOrAlpha(uint32_t* image, const PixelEffectArea& area, int32_t v, int32_t mode, bool hasAlpha) {
    const auto value = static_cast<uint32_t>(v);
    const bool wholeImage = area.x1 == 0 && area.y1 == 0 && area.x2 == area.width - 1 && area.y2 == area.height - 1;
    switch (mode) {
        case kFillColour:
            MapRectInPlace(image, area, [&](uint32_t) { return (value & 0x00FFFFFFu) | 0xFF000000u; });
            return hasAlpha;
        case kFillAlpha: {
            const uint32_t alpha = (value & 255u) << 24;
            MapRectInPlace(image, area, [&](uint32_t p) { return (p & 0x00FFFFFFu) | alpha; });
            return !(alpha == 0xFF000000u && wholeImage);
        }
        case kFillPixel:
            MapRectInPlace(image, area, [&](uint32_t) { return value; });
            return !((value >> 24) == 255u && wholeImage);
        default:
            return hasAlpha;
    }
}
