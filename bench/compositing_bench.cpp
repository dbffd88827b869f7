// Composition throughput over one 1280x720 frame: the blend rows against
// memcpy and pixman's OVER on the same buffers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "bench/bench_ratios.h"
#include "graphics/blend_rows.h"
#include "graphics/pixel_primitives.h"

#if defined(QORVEL_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr size_t kBytes = size_t{4} * kWidth * kHeight;

struct Frame {
    Frame() {
        dst = static_cast<uint8_t*>(std::aligned_alloc(64, kBytes));
        src = static_cast<uint8_t*>(std::aligned_alloc(64, kBytes));
        mask = static_cast<uint8_t*>(std::aligned_alloc(64, kBytes));
        std::mt19937 rng(1);
        for (size_t i = 0; i < kBytes; ++i) {
            dst[i] = static_cast<uint8_t>(rng());
            src[i] = static_cast<uint8_t>(rng());
            mask[i] = static_cast<uint8_t>(rng());
        }
        InitPixelPrimitives(true, true);
        FillInterpolationTables();
        BuildBlendTables();
        // Progress 128 over a soft edge.
        for (int i = 0; i < 256; ++i) {
            const int w = ((i * 64) >> 1) + 32 * 128 - 128 * 64 + 128;
            gMaskWeightTable[i] = (w > 255 ? 255 : w) + 1;
        }
    }
    uint8_t *dst, *src, *mask;
};
Frame& TheFrame() {
    static Frame frame;
    return frame;
}

void RunOpacityRows(benchmark::State& state, int kind, int mode, int opacity) {
    Frame& f = TheFrame();
    const OpacityBlendRow row = FindBlendRow(kind, mode, opacity >> 8).opacityRow;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = size_t{4} * kWidth * y;
            row(f.dst + at, f.src + at, opacity, 4 * kWidth);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

void RunMaskRows(benchmark::State& state, int mode, int vague) {
    Frame& f = TheFrame();
    const MaskBlendRow row = FindBlendRow(kBlendKindMask, mode, 1).maskRow;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = size_t{4} * kWidth * y;
            row(f.dst + at, f.src + at, f.mask + at, 128, vague, 4 * kWidth);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

void BM_SrcAlpha256(benchmark::State& s) { RunOpacityRows(s, kBlendKindSrcAlpha, kBlendNormal, 256); }
void BM_SrcAlpha200(benchmark::State& s) { RunOpacityRows(s, kBlendKindSrcAlpha, kBlendNormal, 200); }
void BM_Copy(benchmark::State& s) { RunOpacityRows(s, kBlendKindOpaque, kBlendNormal, 256); }
void BM_SoftLightSrcAlpha(benchmark::State& s) {
    RunOpacityRows(s, kBlendKindSrcAlpha, kBlendSoftLight, 256);
}
void BM_SoftLightOpaque(benchmark::State& s) { RunOpacityRows(s, kBlendKindOpaque, kBlendSoftLight, 256); }
void BM_MaskSoftEdge(benchmark::State& s) { RunMaskRows(s, kBlendNormal, 64); }
void BM_MaskHardEdge(benchmark::State& s) { RunMaskRows(s, kBlendNormal, 256); }

void BM_Memcpy(benchmark::State& state) {
    Frame& f = TheFrame();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = size_t{4} * kWidth * y;
            std::memcpy(f.dst + at, f.src + at, 4 * kWidth);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

BENCHMARK(BM_SrcAlpha256)->UseRealTime();
BENCHMARK(BM_SrcAlpha200)->UseRealTime();
BENCHMARK(BM_Copy)->UseRealTime();
BENCHMARK(BM_Memcpy)->UseRealTime();
BENCHMARK(BM_SoftLightSrcAlpha)->UseRealTime();
BENCHMARK(BM_SoftLightOpaque)->UseRealTime();
BENCHMARK(BM_MaskSoftEdge)->UseRealTime();
BENCHMARK(BM_MaskHardEdge)->UseRealTime();

const bool kCopyRatio = AddBenchRatio("copy row / memcpy (target <= 1.3)", "BM_Copy", "BM_Memcpy");

#if defined(QORVEL_HAVE_PIXMAN)
void BM_PixmanOver(benchmark::State& state) {
    Frame& f = TheFrame();
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(f.src), 4 * kWidth);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(f.dst), 4 * kWidth);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
BENCHMARK(BM_PixmanOver)->UseRealTime();
const bool kPixmanRatio = AddBenchRatio("source alpha 256, one thread / pixman OVER (target <= 1)",
                                        "BM_SrcAlpha256", "BM_PixmanOver");
const bool kPixmanRatio200 = AddBenchRatio("source alpha 200, one thread / pixman OVER",
                                           "BM_SrcAlpha200", "BM_PixmanOver");
#endif

}  // namespace
