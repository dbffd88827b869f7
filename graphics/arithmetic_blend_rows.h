// Rows of kinds 0 and 1 for the table modes whose blended byte is a few
// sixteen-bit operations away (Multiply, Screen, Lighten, Darken, Difference,
// Exclusion, Overlay, LinearBurn, HardLight, LinearLight, PinLight): they
// compute each byte exactly as the mode table holds it instead of gathering
// it. The modes with divisions keep their table rows.
#pragma once
#include "graphics/blend_rows.h"

// Each puts its rows into the table and returns true when the processor has
// AVX-512BW (AVX2); otherwise it leaves the table alone and returns false.
bool FillAvx512ArithmeticBlendRows(BlendRowEntry* table);
bool FillAvx2ArithmeticBlendRows(BlendRowEntry* table);
