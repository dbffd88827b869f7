// Blend rows: one routine per blend kind, blend mode and opacity variant that
// blends a run of layer pixels into the canvas below it.
#pragma once
#include <cstdint>

#include "graphics/blend_tables.h"

// How source alpha and a mask layer weigh a row.
enum BlendKind : int {
    kBlendKindOpaque = 0,        // source alpha ignored, all four bytes blended
    kBlendKindSrcAlpha = 1,      // weighted by source alpha
    kBlendKindMask = 2,          // weighted by the mask layer through gMaskWeightTable
    kBlendKindMaskSrcAlpha = 3,  // mask weight times source alpha
};

// Kinds 0 and 1: (canvas row, layer row, opacity 0..256, byte count).
using OpacityBlendRow = void (*)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count);
// Kinds 2 and 3: (canvas row, layer row, mask row, mask progress, mask vagueness,
// byte count); the opacity is already in the mask weights.
using MaskBlendRow = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                              int32_t progress, int32_t vague, int32_t count);

struct BlendRowEntry {
    OpacityBlendRow opacityRow = nullptr;  // kinds 0 and 1
    MaskBlendRow maskRow = nullptr;        // kinds 2 and 3
};

// Indexed kind x 40 + mode x 2 + variant; variant 1 is full opacity (256),
// variant 0 any lower opacity. Mode entry 19 stays empty and kind 3 has only
// variant 0, so 133 of the 160 entries hold a routine.
inline constexpr int kBlendRowTableSize = 4 * 40;
extern BlendRowEntry gBlendRowTable[kBlendRowTableSize];

inline constexpr int BlendRowIndex(int kind, int mode, int variant) {
    return kind * 40 + mode * 2 + variant;
}
// The row for a layer, or an empty entry for a mode outside 0..18.
inline const BlendRowEntry& FindBlendRow(int kind, int mode, int variant) {
    static constexpr BlendRowEntry kNone{};
    if (kind < 0 || kind > 3 || mode < 0 || mode >= kBlendModeCount || variant < 0 || variant > 1)
        return kNone;
    // Some of these modes' rows are packed primitives that need no table;
    // asking for all of them keeps the rule simple and costs one check a job.
    if (mode >= kBlendMultiply) EnsureBlendModeTables();
    return gBlendRowTable[BlendRowIndex(kind, mode, variant)];
}

// The scalar rows of every kind and mode, before the packed primitives and the
// vector rows replace some of them: the reference the faster rows must match.
void FillScalarBlendRows(BlendRowEntry* table);

// Fills gBlendRowTable and every table of the modes.
void BuildBlendTables();
// The start-up's form: gBlendRowTable and the small tables; the mode tables
// wait for their first reader (EnsureBlendModeTables).
void BuildBlendRowTable();
