// The engine's pixel primitive table: processor detection, the choice of the
// arithmetic level and the zeroed allocation.
#include "graphics/pixel_primitives.h"

#include <cstdlib>
#include <cstring>

#include "graphics/pixel_primitives_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

CpuFeatureFlags gCpuFeatureFlags;
int32_t gMaskWeightTable[256];

namespace {

int gLevel = 2;
bool gSsePermitted = true;

#if defined(__x86_64__) || defined(__i386__)
bool HasAvx2() {
    __builtin_cpu_init();  // may run before the constructors that do it
    return __builtin_cpu_supports("avx2");
}
bool HasAvx512bw() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#else
bool HasAvx2() { return false; }
bool HasAvx512bw() { return false; }
#endif

// The widest vector rows the processor runs; every form gives the same bytes.
PixelPrimitiveTable MakeFastTable(int level) {
    PixelPrimitiveTable table = PackedPixelPrimitives(level);
    if (level == 2 && HasAvx2()) UseAvx2PixelPrimitives(table);
    if (level == 2 && HasAvx512bw()) UseAvx512PixelPrimitives(table);
    return table;
}

}  // namespace

PixelPrimitiveTable gPixelPrimitives = PackedPixelPrimitives(2);

void DetectCpuFeatures() {
    CpuFeatureFlags f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) > 0 && __get_cpuid(1, &a, &b, &c, &d)) {
        f.mmx = (d >> 23) & 1;
        f.sse = (d >> 25) & 1;
        f.sse2 = (d >> 26) & 1;
        f.sse3 = c & 1;
        f.ssse3 = (c >> 9) & 1;
        f.sse41 = (c >> 19) & 1;
        f.sse42 = (c >> 20) & 1;
    }
    if (__get_cpuid_max(0x80000000u, nullptr) > 0x80000000u &&
        __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
        f.vendorExt31 = (d >> 31) & 1;
        f.vendorExt30 = (d >> 30) & 1;
        f.sse4a = (c >> 6) & 1;
        f.extBit11 = (c >> 11) & 1;
    }
#else
    // Other processor families run the portable versions of the packed routines.
    f.mmx = f.sse = f.sse2 = 1;
#endif
    gCpuFeatureFlags = f;
}

void InitPixelPrimitives(bool permitSse, bool permitSse2) {
    DetectCpuFeatures();
    gSsePermitted = gCpuFeatureFlags.sse && permitSse;
    gLevel = (gSsePermitted || (gCpuFeatureFlags.sse2 && permitSse2)) ? 2 : 1;
    gPixelPrimitives = MakeFastTable(gLevel);
}

int PixelPrimitiveLevel() { return gLevel; }

bool SseRoutinesPermitted() { return gSsePermitted; }

void* AllocZeroed(size_t count) {
    void* block = std::malloc(count ? count : 1);
    if (!block) return nullptr;
    // Before the table is set up (an allocation during static initialisation)
    // the block is cleared directly.
    if (!gPixelPrimitives.zeroBytes) return std::memset(block, 0, count);
    // The table's counts are 32-bit; clear larger blocks in slices.
    uint8_t* p = static_cast<uint8_t*>(block);
    for (size_t left = count; left > 0;) {
        const size_t n = left < 0x40000000u ? left : 0x40000000u;
        gPixelPrimitives.zeroBytes(p, static_cast<int32_t>(n));
        p += n;
        left -= n;
    }
    return block;
}

const PixelPrimitiveTable& FastPixelPrimitives(int level) {
    static const PixelPrimitiveTable fast1 = MakeFastTable(1);
    static const PixelPrimitiveTable fast2 = MakeFastTable(2);
    return level == 1 ? fast1 : fast2;
}

std::vector<SrcAlphaRowVariant> SrcAlphaRowVariants() {
    PixelPrimitiveTable avx2 = PackedPixelPrimitives(2), avx512 = PackedPixelPrimitives(2);
    UseAvx2PixelPrimitives(avx2);
    UseAvx512PixelPrimitives(avx512);
    const PixelPrimitiveTable& sse2 = PackedPixelPrimitives(2);
    return {
        {"sse2", true, sse2.blendSrcAlpha, sse2.blendSrcAlphaOpacity},
        {"avx2", HasAvx2(), avx2.blendSrcAlpha, avx2.blendSrcAlphaOpacity},
        {"avx512", HasAvx512bw(), avx512.blendSrcAlpha, avx512.blendSrcAlphaOpacity},
    };
}
