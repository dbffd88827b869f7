// Which vector form of the glyph composite this processor runs.
#include "graphics/glyph_overlay.h"

OverlayGlyphPixels ChooseOverlayGlyphPixels() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();  // may run among the static constructors
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return OverlayGlyphPixelsAvx512;
    if (__builtin_cpu_supports("avx2")) return OverlayGlyphPixelsAvx2;
#endif
    return nullptr;
}
