// What the effect files share with the dispatcher and nothing else does.
#pragma once
#include <cstdint>

// Frees the scratch images of the blurs.
void ReleaseBlurScratch();
// Forgets the swirl's distance table and its size.
void ResetSwirlCache();
