// The AVX2 rows of the table modes, chosen at run time.
#pragma once
#include "graphics/blend_rows.h"

// Puts the AVX2 rows of kinds 0 and 1 into the table when the processor has
// AVX2 (true), else leaves it alone (false). They give the scalar rows' bytes.
bool FillAvx2BlendRows(BlendRowEntry* table);
