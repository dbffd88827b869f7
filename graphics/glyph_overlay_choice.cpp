// Which vector form of the glyph composite this processor runs.
#include "graphics/glyph_overlay.h"

namespace {

// While false, HasAvx512 reports no AVX-512, so the pixel chooser falls back to the AVX2 form and
// the cell chooser to null.
bool gAvx512Allowed = true;

bool HasAvx512() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();  // may run among the static constructors
    return gAvx512Allowed && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

}  // namespace

OverlayGlyphPixels ChooseOverlayGlyphPixels() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx512()) return OverlayGlyphPixelsAvx512;
    // Reached only without AVX-512F, BW and VL, or with them disallowed; the AVX2 form leaves the
    // last count mod 8 pixels to the caller.
    if (__builtin_cpu_supports("avx2")) return OverlayGlyphPixelsAvx2;
#endif
    return nullptr;
}

OverlayGlyphCell ChooseOverlayGlyphCell() {
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx512()) return OverlayGlyphCellAvx512;
#endif
    return nullptr;
}

OverlayGlyphPixels gOverlayGlyphPixels = ChooseOverlayGlyphPixels();
OverlayGlyphCell gOverlayGlyphCell = ChooseOverlayGlyphCell();

void SetOverlayGlyphAvx512Allowed(bool allowed) {
    gAvx512Allowed = allowed;
    // Both pointers are chosen again, so false also clears the cell form.
    gOverlayGlyphPixels = ChooseOverlayGlyphPixels();
    gOverlayGlyphCell = ChooseOverlayGlyphCell();
}
