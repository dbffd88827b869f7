// The blend rows. Rows of the modes with packed pixel primitives hand the run to
// the primitive table (so they follow its level and rounding); every other row
// looks the blended byte up in its mode table and weighs it per kind.
#include "graphics/blend_rows.h"

#include <utility>

#include "graphics/arithmetic_blend_rows.h"
#include "graphics/blend_rows_avx2.h"
#include "graphics/pixel_primitives.h"
#include "graphics/soft_light_factors.h"
#include "graphics/soft_light_rows.h"

// Starts with every entry null; BuildBlendRowTable fills it in layers, and each later fill
// overwrites earlier entries, so the last writer of an entry decides which routine a job runs.
BlendRowEntry gBlendRowTable[kBlendRowTableSize];

namespace {

// Add reads gBlendLookupTables.add at s + d (0..510) and Subtract reads
// gBlendLookupTables.subtract at s - d + 255 (0..510), since mode tables 0 to 2 stay empty. Modes
// 3 to 18 read their mode table, which must be filled first by EnsureBlendModeTables, as
// FindBlendRow does.
template <int Mode>
inline int Target(int s, int d) {
    if constexpr (Mode == kBlendNormal) {
        return s;
    } else if constexpr (Mode == kBlendAdd) {
        return gBlendLookupTables.add[s + d];
    } else if constexpr (Mode == kBlendSubtract) {
        return gBlendLookupTables.subtract[s - d + 255];
    } else {
        return gBlendLookupTables.mode[Mode][(s << 8) | d];
    }
}

// Kind 0: every byte, alpha included.
template <int Mode>
void OpaqueFullRow(uint8_t* dst, const uint8_t* src, int32_t, int32_t count) {
    // Alpha is overwritten too, since every byte of the run is blended.
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(Target<Mode>(src[i], dst[i]));
}
template <int Mode>
void OpaquePartialRow(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int d = dst[i];
        // The arithmetic shift floors negative steps. For example, d = 200, T = 100 and opacity 1
        // gives (-100 x 1) >> 8 = -1, so the result is 199.
        dst[i] = static_cast<uint8_t>(d + (((Target<Mode>(src[i], d) - d) * opacity) >> 8));
    }
}
// Difference moves by a quotient truncated toward zero, not floored.
void DifferencePartialRow(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int d = dst[i];
        // Division truncates toward zero, so the same case gives (1 x -100) / 256 = 0 and the byte
        // stays 200.
        dst[i] = static_cast<uint8_t>(d + (opacity * (Target<kBlendDifference>(src[i], d) - d)) / 256);
    }
}

// B, G, R toward the target by w / 2^shift; alpha kept.
template <int Mode, int Shift>
inline void WeighPixel(uint8_t* d, const uint8_t* s, int w) {
    // Only bytes 0 to 2 move, so alpha is untouched. Shift 8 expects weights up to 256, and shift
    // 16 expects weights up to 65536.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((Target<Mode>(s[c], d[c]) - d[c]) * w) >> Shift));
}

// Kind 1.
template <int Mode>
void SrcAlphaFullRow(uint8_t* dst, const uint8_t* src, int32_t, int32_t count) {
    // The weight alpha + 1 runs 1..256, so alpha 255 lands exactly on T. The i + 4 <= count bound
    // leaves the bytes of a trailing partial pixel unchanged.
    for (int32_t i = 0; i + 4 <= count; i += 4) WeighPixel<Mode, 8>(dst + i, src + i, src[i + 3] + 1);
}
template <int Mode>
void SrcAlphaPartialRow(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    // For example, opacity 128 and alpha 255 gives (128 x 256) >> 8 = 128, which moves half way.
    for (int32_t i = 0; i + 4 <= count; i += 4)
        WeighPixel<Mode, 8>(dst + i, src + i, (opacity * (src[i + 3] + 1)) >> 8);
}

// Kind 2: weight of the mask's blue byte; weights of 1 or less leave the pixel.
template <int Mode>
void MaskRow(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t, int32_t count) {
    for (int32_t i = 0; i + 4 <= count; i += 4) {
        // Progress and vagueness are ignored here; the mask's effect comes only through
        // gMaskWeightTable.
        const int w = gMaskWeightTable[mask[i]];
        if (w > 1) WeighPixel<Mode, 8>(dst + i, src + i, w);
    }
}
// Kind 3: mask weight times (source alpha + 1), over 2^16.
template <int Mode>
void MaskSrcAlphaRow(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t,
                     int32_t count) {
    for (int32_t i = 0; i + 4 <= count; i += 4) {
        const int w = gMaskWeightTable[mask[i]];
        // The product of two weights needs the 16-bit shift.
        if (w > 1) WeighPixel<Mode, 16>(dst + i, src + i, w * (src[i + 3] + 1));
    }
}
// Normal in kind 3 weighs by the source alpha itself, without the + 1.
void NormalMaskSrcAlphaRow(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t, int32_t,
                           int32_t count) {
    for (int32_t i = 0; i + 4 <= count; i += 4) {
        const int w = gMaskWeightTable[mask[i]];
        // Without the + 1, alpha 0 gives weight 0, so the pixel stays unchanged.
        if (w > 1) WeighPixel<kBlendNormal, 16>(dst + i, src + i, w * src[i + 3]);
    }
}

// Rows handed to the pixel primitives of the chosen level.
void CopyRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gPixelPrimitives.copyBytes(d, s, n); }
// gPixelPrimitives is read on each call, so these rows follow whichever primitive level is
// installed when they run.
void LerpRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) { gPixelPrimitives.lerpBytes(d, s, o, n); }
void SrcAlphaRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gPixelPrimitives.blendSrcAlpha(d, s, n); }
void SrcAlphaOpacityRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
    gPixelPrimitives.blendSrcAlphaOpacity(d, s, o, n);
}
void MaskPrimitiveRow(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t p, int32_t v, int32_t n) {
    gPixelPrimitives.blendByMask(d, s, m, p, v, n);
}
void AddRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gPixelPrimitives.addSaturateBytes(d, s, n); }
void AddPartialRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
    gPixelPrimitives.addScaledBytes(d, s, o, n);
}
void SubtractRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gPixelPrimitives.subtractBytes(d, s, n); }
void MultiplyRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gPixelPrimitives.multiplyBytes(d, s, n); }
void ScreenRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gPixelPrimitives.screenBytes(d, s, n); }
void ScreenPartialRow(uint8_t* d, const uint8_t* s, int32_t o, int32_t n) {
    gPixelPrimitives.screenBytesOpacity(d, s, o, n);
}
void LightenRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gPixelPrimitives.lightenBytes(d, s, n); }
void DarkenRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) { gPixelPrimitives.darkenBytes(d, s, n); }
void LinearBurnRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) {
    gPixelPrimitives.linearBurnBytes(d, s, n);
}
void LinearLightRow(uint8_t* d, const uint8_t* s, int32_t, int32_t n) {
    gPixelPrimitives.linearLightBytes(d, s, n);
}

// Kind 2 uses MaskRow for both variants, because the opacity is already inside the mask weights.
// Kind 3 variant 1 is never set; RunBlendJob always asks kind 3 for variant 0.
template <int Mode>
void FillGenericRows(BlendRowEntry* t) {
    t[BlendRowIndex(0, Mode, 1)].opacityRow = OpaqueFullRow<Mode>;
    t[BlendRowIndex(0, Mode, 0)].opacityRow = OpaquePartialRow<Mode>;
    t[BlendRowIndex(1, Mode, 1)].opacityRow = SrcAlphaFullRow<Mode>;
    t[BlendRowIndex(1, Mode, 0)].opacityRow = SrcAlphaPartialRow<Mode>;
    t[BlendRowIndex(2, Mode, 0)].maskRow = MaskRow<Mode>;
    t[BlendRowIndex(2, Mode, 1)].maskRow = MaskRow<Mode>;
    t[BlendRowIndex(3, Mode, 0)].maskRow = MaskSrcAlphaRow<Mode>;
}

// The fold instantiates FillGenericRows once per mode in the sequence.
template <int... Modes>
void FillAllGenericRows(BlendRowEntry* t, std::integer_sequence<int, Modes...>) {
    (FillGenericRows<Modes>(t), ...);
}

}  // namespace

void FillScalarBlendRows(BlendRowEntry* table) {
    // The sequence is 0..18, so Normal, Add and Subtract get generic rows too.
    FillAllGenericRows(table, std::make_integer_sequence<int, kBlendModeCount>());
}

void BuildBlendTables() {
    // Fills the mode tables eagerly, instead of waiting for their first reader.
    BuildBlendRowTable();
    EnsureBlendModeTables();
}

// Order matters here: scalar rows first, then AVX2, soft light and the arithmetic rows, and the
// packed primitives last so they win their entries.
void BuildBlendRowTable() {
    FillScalarBlendRows(gBlendRowTable);
    FillAvx2BlendRows(gBlendRowTable);
    // Soft light computes its bytes from a per-canvas-byte factor instead of
    // gathering them from its table.
    FillSoftLightFactorTables();
    // The AVX2 soft-light rows are installed only when the AVX-512 fill returns false.
    if (!FillAvx512SoftLightRows(gBlendRowTable)) FillAvx2SoftLightRows(gBlendRowTable);
    // The AVX-512 fill leaves Difference's kind 0 partial entry untouched; the override list below
    // sets it.
    if (!FillAvx512ArithmeticBlendRows(gBlendRowTable)) FillAvx2ArithmeticBlendRows(gBlendRowTable);
    // The rows that the packed primitives do.
    struct Override {
        int kind, mode, variant;
        OpacityBlendRow row;
    };
    // These entries replace any vector row written above. For example, Difference kind 0 variant 0
    // becomes the truncating scalar row.
    static constexpr Override kPrimitiveRows[] = {
        {0, kBlendNormal, 1, CopyRow},          {0, kBlendNormal, 0, LerpRow},
        {1, kBlendNormal, 1, SrcAlphaRow},      {1, kBlendNormal, 0, SrcAlphaOpacityRow},
        {0, kBlendAdd, 1, AddRow},              {0, kBlendAdd, 0, AddPartialRow},
        {0, kBlendSubtract, 1, SubtractRow},    {0, kBlendMultiply, 1, MultiplyRow},
        {0, kBlendScreen, 1, ScreenRow},        {0, kBlendScreen, 0, ScreenPartialRow},
        {0, kBlendLighten, 1, LightenRow},      {0, kBlendDarken, 1, DarkenRow},
        {0, kBlendDifference, 0, DifferencePartialRow},
        {0, kBlendLinearBurn, 1, LinearBurnRow}, {0, kBlendLinearLight, 1, LinearLightRow},
    };
    for (const Override& o : kPrimitiveRows)
        gBlendRowTable[BlendRowIndex(o.kind, o.mode, o.variant)].opacityRow = o.row;
    // Only the full variant of Normal kind 2 uses the primitive; variant 0 keeps
    // MaskRow<kBlendNormal>.
    gBlendRowTable[BlendRowIndex(2, kBlendNormal, 1)].maskRow = MaskPrimitiveRow;
    gBlendRowTable[BlendRowIndex(3, kBlendNormal, 0)].maskRow = NormalMaskSrcAlphaRow;
    // The scalar Add and Subtract rows read these tables. No row runs during this function, so
    // filling them after the pointers are installed is enough, as long as it happens before the
    // first job.
    FillBlendArithmeticTables();
}
