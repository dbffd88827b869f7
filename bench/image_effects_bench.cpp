// The pixel effects and the resampling methods on a 1280x720 layer image; the
// box blurs at radius 1 and 64 (the running sums should cost the same); the
// bicubic 1280x720 to 1920x1080 beside pixman's separable-convolution cubic on
// the same source in the same run. The methods that use the blit workers run
// with one and two.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_ratios.h"
#include "graphics/blit_workers.h"
#include "graphics/image_resampling.h"
#include "graphics/image_rotation.h"
#include "graphics/pixel_effects.h"
#include "graphics/pixel_primitives.h"

#if defined(QORVEL_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

// The size of the source image every case reads; 1280 x 720 is 921,600 pixels, the count each
// whole-image case reports per iteration.
constexpr int32_t kWidth = 1280, kHeight = 720;
// The largest output size, used to size the shared output buffer, so every output in the resample
// cases (1920x1080 and 640x360) fits in it.
constexpr int32_t kWideWidth = 1920, kWideHeight = 1080;

// One source image and one output buffer, shared by every case; the source is filled from a
// generator seeded with 5, so each run gets the same pixels, with random bytes in all four
// channels.
struct EffectImages {
    EffectImages() : source(size_t{kWidth} * kHeight), output(size_t{kWideWidth} * kWideHeight) {
        std::mt19937 rng(5);
        for (uint32_t& p : source) p = rng();
        // The pixel primitives are set up here, once, before any case calls an effect or
        // resampler.
        InitPixelPrimitives(true, true);
    }
    std::vector<uint32_t> source, output;
};
// A function-local static: built on the first case's call and kept for the rest of the run, so its
// setup is never timed.
EffectImages& Images() {
    static EffectImages images;
    return images;
}

// The whole 1280x720 image as one effect area, its last pair being the last column and row (1279,
// 719).
const PixelEffectArea kWhole{kWidth, kHeight, 0, 0, kWidth - 1, kHeight - 1};

// Arguments: effect code, v.
void BM_PixelEffect(benchmark::State& state) {
    EffectImages& im = Images();
    const auto code = static_cast<int32_t>(state.range(0));
    const auto v = static_cast<int32_t>(state.range(1));
    // A private copy for the effects that work in place (threshold, fill or alpha), so the shared
    // source stays as generated for later cases; those effects meet the copy as earlier iterations
    // left it.
    std::vector<uint32_t> inPlace = im.source;
    for (auto _ : state) {
        uint32_t* out = im.output.data();
        const uint32_t* in = im.source.data();
        switch (code) {
            case kEffectBrightness: AdjustBrightness(out, in, kWhole, v); break;
            case kEffectBoxBlur: BlurBox(out, in, kWhole, v, true); break;
            case kEffectHorizontalBlur: BlurHorizontal(out, in, kWhole, v, true); break;
            case kEffectVerticalBlur: BlurVertical(out, in, kWhole, v, true); break;
            case kEffectBoxBlurRunning: BlurBoxRunningSum(out, in, kWhole, v, false); break;
            case kEffectCopy: CopyPixelRect(out, in, kWhole); break;
            case kEffectBlockShuffle: ShufflePixelBlocks(out, in, kWhole, v); break;
            case kEffectHorizontalMirror: FlipHorizontal(out, in, kWhole); break;
            case kEffectColourBalance: AdjustColourBalance(out, in, kWhole, v); break;
            case kEffectThreshold: ThresholdMonochrome(inPlace.data(), kWhole, v); break;
            case kEffectMosaic: ApplyMosaic(out, in, kWhole, v); break;
            case kEffectWave: ApplyWaveDistortion(out, in, kWhole, v, 10, kWaveBoth); break;
            case kEffectFillOrAlpha: FillRectOrAlpha(inPlace.data(), kWhole, v, kFillAlpha, true); break;
            case kEffectNegative: InvertColours(out, in, kWhole); break;
            case kEffectSaturation: AdjustSaturation(out, in, kWhole, v); break;
            case kEffectVerticalMirror: FlipVertical(out, in, kWhole); break;
            case kEffectSepia: ConvertToSepia(out, in, kWhole); break;
            case kEffectSwirl: SwirlImage(out, in, kWhole, v); break;
            // A code with no case here does nothing, so it would time an empty loop.
            default: break;
        }
        // Both buffers are marked as used, so the effect's writes are not optimised away whichever
        // buffer it writes.
        benchmark::DoNotOptimize(im.output.data());
        benchmark::DoNotOptimize(inPlace.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_PixelEffect)
    ->ArgNames({"effect", "v"})
    ->Args({kEffectBrightness, 200})
    ->Args({kEffectBoxBlur, 1})
    ->Args({kEffectBoxBlur, 64})
    ->Args({kEffectHorizontalBlur, 1})
    ->Args({kEffectHorizontalBlur, 64})
    ->Args({kEffectVerticalBlur, 1})
    ->Args({kEffectVerticalBlur, 64})
    ->Args({kEffectBoxBlurRunning, 1})
    ->Args({kEffectBoxBlurRunning, 64})
    ->Args({kEffectCopy, 0})
    ->Args({kEffectBlockShuffle, 8})
    ->Args({kEffectHorizontalMirror, 0})
    ->Args({kEffectColourBalance, 0xFF4080})
    ->Args({kEffectThreshold, 128})
    ->Args({kEffectMosaic, 16})
    ->Args({kEffectWave, 12})
    ->Args({kEffectFillOrAlpha, 128})
    ->Args({kEffectNegative, 0})
    ->Args({kEffectSaturation, 200})
    ->Args({kEffectVerticalMirror, 0})
    ->Args({kEffectSepia, 0})
    ->Args({kEffectSwirl, 900})
    ->Unit(benchmark::kMillisecond);

// The bool only makes the call run during static initialisation; the names must match Google
// Benchmark's names for the registered cases (ArgNames gives "effect:" and "v:"), so a change to
// the effect code's value must change this string too.
const bool kBlurRatio = AddBenchRatio("running-sum blur radius 64 / radius 1 (target ~1)",
                                      "BM_PixelEffect/effect:5/v:64", "BM_PixelEffect/effect:5/v:1");

// Arguments: method, output width, output height, workers.
void BM_Resample(benchmark::State& state) {
    EffectImages& im = Images();
    const auto method = static_cast<int32_t>(state.range(0));
    const auto ow = static_cast<int32_t>(state.range(1)), oh = static_cast<int32_t>(state.range(2));
    // A workers argument of 0 starts no workers and leaves the resampler to its caller's thread; 1
    // or 2 starts that many for this case only.
    if (state.range(3) > 0) StartBlitWorkers(static_cast<int>(state.range(3)));
    for (auto _ : state) {
        RunResampleMethod(method, im.output.data(), im.source.data(), 0, 0, (kWidth - 1) * 100, (kHeight - 1) * 100,
                          kWidth, kHeight, ow, oh);
        benchmark::DoNotOptimize(im.output.data());
    }
    // Called whatever the argument, so no workers outlive the case into the next one.
    StopBlitWorkers();
    // Counted by output pixels, so an upscale to 1920x1080 reports 2,073,600 per iteration and the
    // 640x360 cases 230,400.
    state.SetItemsProcessed(state.iterations() * int64_t{ow} * oh);
}
BENCHMARK(BM_Resample)
    ->ArgNames({"method", "w", "h", "workers"})
    ->Args({kResampleNearest, kWideWidth, kWideHeight, 1})
    ->Args({kResampleNearest, kWideWidth, kWideHeight, 2})
    ->Args({kResampleBilinear, kWideWidth, kWideHeight, 1})
    ->Args({kResampleBilinear, kWideWidth, kWideHeight, 2})
    ->Args({kResampleBicubic, kWideWidth, kWideHeight, 0})
    ->Args({kResampleBicubic, 640, 360, 0})
    ->Args({kResampleLinearSuper, 640, 360, 0})
    ->Args({kResamplePoint2x4, 640, 360, 0})
    ->Args({kResamplePoint2x2, 640, 360, 0})
    ->Args({kResampleBoxShrink, 640, 360, 1})
    ->Args({kResampleBoxShrink, 640, 360, 2})
    ->Args({kResampleSinc, 640, 360, 0})
    ->Args({kResampleSinc, kWideWidth, kWideHeight, 0})
    ->Unit(benchmark::kMillisecond);

// The bicubic reference resampler at the same 1920x1080 output as the bicubic case, for
// comparison.
void BM_BicubicReference(benchmark::State& state) {
    EffectImages& im = Images();
    for (auto _ : state) {
        ResampleBicubicReference(im.output.data(), im.source.data(), 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight,
                                 kWideWidth, kWideHeight);
        benchmark::DoNotOptimize(im.output.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWideWidth} * kWideHeight);
}
BENCHMARK(BM_BicubicReference)->Unit(benchmark::kMillisecond);

void BM_Rotate(benchmark::State& state) {
    EffectImages& im = Images();
    const auto angle = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        // Rotates the whole source into the output; the cases pass 180 and 45 degrees.
        RotateBlitClearOutside(im.output.data(), im.source.data(), kWidth, kHeight, angle);
        benchmark::DoNotOptimize(im.output.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_Rotate)->Arg(180)->Arg(45)->Unit(benchmark::kMillisecond);

#if defined(QORVEL_HAVE_PIXMAN)
// pixman's cubic as a separable convolution (its own kernel, premultiplied
// arithmetic): the same source, the same 1920x1080 output, one thread.
void BM_PixmanCubic(benchmark::State& state) {
    EffectImages& im = Images();
    // Source and destination images over the shared buffers, a row being 1280 x 4 = 5,120 and 1920
    // x 4 = 7,680 bytes.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, im.source.data(), kWidth * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kWideWidth, kWideHeight, im.output.data(), kWideWidth * 4);
    pixman_transform_t transform;
    // The transform maps each output pixel back into the source: 1280 / 1920 and 720 / 1080 both
    // give a scale of about 0.667.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(double{kWidth} / kWideWidth),
                                pixman_double_to_fixed(double{kHeight} / kWideHeight));
    pixman_image_set_transform(src, &transform);
    int params = 0;
    const pixman_fixed_t scaleX = pixman_double_to_fixed(double{kWidth} / kWideWidth);
    const pixman_fixed_t scaleY = pixman_double_to_fixed(double{kHeight} / kWideHeight);
    // Cubic kernels for the sampling on both axes, impulse for the reconstruction; params receives
    // the filter's length, passed on with it below.
    pixman_fixed_t* filter = pixman_filter_create_separable_convolution(
        &params, scaleX, scaleY, PIXMAN_KERNEL_CUBIC, PIXMAN_KERNEL_CUBIC, PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_IMPULSE, 4, 4);
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, filter, params);
    for (auto _ : state) {
        // PIXMAN_OP_SRC replaces the destination rather than blending into it, matching the
        // engine's resamplers, which write their output.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWideWidth, kWideHeight);
        benchmark::DoNotOptimize(im.output.data());
    }
    // The filter array comes from pixman's allocator through malloc, so it is released with free
    // and not pixman_image_unref.
    std::free(filter);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * int64_t{kWideWidth} * kWideHeight);
}
BENCHMARK(BM_PixmanCubic)->Unit(benchmark::kMillisecond);

// The first name carries the bicubic method's value; it must match the registered case's name, or
// the ratio has nothing to compare.
const bool kCubicRatio = AddBenchRatio("bicubic 1280x720 to 1920x1080 / pixman cubic (target <= 1)",
                                       "BM_Resample/method:31/w:1920/h:1080/workers:0", "BM_PixmanCubic");
#endif

}  // namespace
