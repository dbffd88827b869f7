// The supersampling reductions: each output pixel is the mean of 4 bilinear
// samples (method 41) or of 8 or 4 source pixels (methods 42 and 43). They only
// reduce: asked to enlarge they write nothing. Where an area reaching outside
// the image would take a sample from outside it, the nearest edge pixel is
// read instead; inside the image this changes nothing.
#include "graphics/image_resampling.h"
#include "graphics/image_resampling_internal.h"
#include "graphics/pixel_primitives.h"

namespace {

struct Source {
    const uint32_t* pixels;
    int32_t width, height;
    uint32_t At(int64_t x, int64_t y) const {
        return pixels[static_cast<ptrdiff_t>(ClampIndex(y, height)) * width + ClampIndex(x, width)];
    }
};

inline uint32_t Byte(uint32_t p, int c) { return (p >> (8 * c)) & 255u; }

// Bilinear sample with 8-bit fractions: top = a + ((b - a) f >> 8), bottom
// likewise, value = top + ((bottom - top) g >> 8), per channel.
uint32_t BilinearSample(const Source& src, int64_t x, int64_t y, int32_t f, int32_t g, int c) {
    const auto a = static_cast<int32_t>(Byte(src.At(x, y), c)), b = static_cast<int32_t>(Byte(src.At(x + 1, y), c));
    const auto d = static_cast<int32_t>(Byte(src.At(x, y + 1), c)), e = static_cast<int32_t>(Byte(src.At(x + 1, y + 1), c));
    const int32_t top = a + (((b - a) * f) >> 8), bottom = d + (((e - d) * f) >> 8);
    return static_cast<uint32_t>(top + (((bottom - top) * g) >> 8)) & 255u;
}

// Rounded byte mean, as the packed average instruction gives it.
inline uint32_t AverageRounded(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int c = 0; c < 4; ++c) r |= ((Byte(a, c) + Byte(b, c) + 1) >> 1) << (8 * c);
    return r;
}

// Truncated mean of `count` pixels (count a power of two, `shift` its log).
template <int Count>
uint32_t Mean(const uint32_t (&p)[Count], int shift) {
    uint32_t r = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (uint32_t q : p) sum += Byte(q, c);
        r |= (sum >> shift) << (8 * c);
    }
    return r;
}

inline uint32_t* OutRow(uint32_t* out, int32_t outW, int32_t j) { return out + static_cast<ptrdiff_t>(j) * outW; }

bool Enlarges(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t outW, int32_t outH) {
    return int64_t{x2} - x1 + 1 < outW || int64_t{y2} - y1 + 1 < outH;
}

}  // namespace

void ResampleLinear(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    int32_t srcW, int32_t srcH, int32_t outW, int32_t outH) {
    if (Enlarges(x1, y1, x2, y2, outW, outH)) return;
    BuildFixedPositions(&gResampleColumns, 2 * int64_t{outW}, int64_t{x2} - x1 + 1);
    BuildFixedPositions(&gResampleRows, 2 * int64_t{outH}, int64_t{y2} - y1 + 1);
    const ValidRun columns = FindValidRun(gResampleColumns, outW, 2, x1, srcW, 8);
    const ValidRun rows = FindValidRun(gResampleRows, outH, 2, y1, srcH, 8);
    // The last valid column and the last two valid rows have no second source
    // pixel to interpolate toward; they are cleared with the rest.
    const ValidRun computedColumns{columns.first, columns.end - 1 > columns.first ? columns.end - 1 : columns.first};
    const ValidRun computedRows{rows.first, rows.end - 2 > rows.first ? rows.end - 2 : rows.first};
    ClearOutsideRuns(out, outW, outH, computedColumns, computedRows);
    const Source src{in, srcW, srcH};
    for (int32_t j = computedRows.first; j < computedRows.end; ++j) {
        uint32_t* row = OutRow(out, outW, j);
        for (int32_t i = computedColumns.first; i < computedColumns.end; ++i) {
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = 0;
                for (int sj = 0; sj < 2; ++sj) {
                    const int64_t py = gResampleRows[2 * static_cast<size_t>(j) + sj];
                    for (int si = 0; si < 2; ++si) {
                        const int64_t px = gResampleColumns[2 * static_cast<size_t>(i) + si];
                        sum += BilinearSample(src, x1 + (px >> 8), y1 + (py >> 8), static_cast<int32_t>(px & 255),
                                              static_cast<int32_t>(py & 255), c);
                    }
                }
                pixel |= (sum >> 2) << (8 * c);
            }
            row[i] = pixel;
        }
    }
}

namespace {

// Methods 42 and 43: each output pixel combines two source columns by `Rows`
// source rows (`columnsPerPixel` column positions per pixel, of which the
// first and the middle one are read); the last valid row has no rows below it
// and takes the mean of its first row's two pixels.
template <int Rows, class Combine>
void ResampleBlocks(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t srcW,
                    int32_t srcH, int32_t outW, int32_t outH, int32_t columnsPerPixel, Combine combine) {
    if (Enlarges(x1, y1, x2, y2, outW, outH)) return;
    BuildPointPositions(&gResampleColumns, columnsPerPixel * int64_t{outW}, int64_t{x2} - x1 + 1);
    BuildPointPositions(&gResampleRows, Rows * int64_t{outH}, int64_t{y2} - y1 + 1);
    const ValidRun columns = FindValidRun(gResampleColumns, outW, columnsPerPixel, x1, srcW, 0);
    const ValidRun rows = FindValidRun(gResampleRows, outH, Rows, y1, srcH, 0);
    ClearOutsideRuns(out, outW, outH, columns, rows);
    const Source src{in, srcW, srcH};
    const size_t perPixel = static_cast<size_t>(columnsPerPixel), second = perPixel / 2;
    for (int32_t j = rows.first; j < rows.end; ++j) {
        uint32_t* row = OutRow(out, outW, j);
        const int64_t* cy = &gResampleRows[Rows * static_cast<size_t>(j)];
        const bool lastRow = j == rows.end - 1;
        for (int32_t i = columns.first; i < columns.end; ++i) {
            const int64_t a = x1 + gResampleColumns[perPixel * static_cast<size_t>(i)];
            const int64_t b = x1 + gResampleColumns[perPixel * static_cast<size_t>(i) + second];
            if (lastRow) {
                const uint32_t p[2] = {src.At(a, y1 + cy[0]), src.At(b, y1 + cy[0])};
                row[i] = Mean(p, 1);
                continue;
            }
            uint32_t p[2 * Rows];
            for (int r = 0; r < Rows; ++r) {
                p[2 * r] = src.At(a, y1 + cy[r]);
                p[2 * r + 1] = src.At(b, y1 + cy[r]);
            }
            row[i] = combine(p);
        }
    }
}

}  // namespace

void ResampleSupersample2x4(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t srcW, int32_t srcH, int32_t outW, int32_t outH) {
    ResampleBlocks<4>(out, in, x1, y1, x2, y2, srcW, srcH, outW, outH, 4,
                      [](const uint32_t (&p)[8]) { return Mean(p, 3); });
}

void ResampleSupersample2x2(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t srcW, int32_t srcH, int32_t outW, int32_t outH) {
    // The packed form averages with rounding, pair by pair; the settings' SSE
    // permission chooses it, so the bytes follow the settings, not the host.
    const bool rounded = SseRoutinesPermitted();
    ResampleBlocks<2>(out, in, x1, y1, x2, y2, srcW, srcH, outW, outH, 2, [rounded](const uint32_t (&p)[4]) {
        return rounded ? AverageRounded(AverageRounded(AverageRounded(p[0], p[1]), p[2]), p[3]) : Mean(p, 2);
    });
}
