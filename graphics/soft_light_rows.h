// The soft light rows of kinds 0 and 1 without the mode table: each computes
// clamp(d + (((s - 128) x F) >> 16)) in sixteen-bit lanes, F looked up per
// canvas byte (graphics/soft_light_factors.h). They give the scalar rows'
// bytes and are chosen at run time.
#pragma once
#include "graphics/blend_rows.h"

// Each puts its four rows into the table and returns true when the processor
// runs them (and, for AVX2, the factors have the stepped form); otherwise it
// leaves the table alone and returns false. The factor tables must be filled.
bool FillAvx2SoftLightRows(BlendRowEntry* table);
bool FillAvx512SoftLightRows(BlendRowEntry* table);
