// The same frame work on no, one and two blit workers beside the memory-bound
// peer (bandwidth_peer_bench.cpp), the presentation scaler
// (1280x720 to 1920x1080) against SDL's linear stretch, and the whole
// presentation of a 1280x720 screen layer in a 1920x1080 window.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <random>

#include "bench/bench_ratios.h"
#include "core/config_files.h"
#include "engine/engine_windows.h"
#include "core/screen_geometry.h"
#include "graphics/blend_rows.h"
#include "graphics/blit_workers.h"
#include "graphics/layer_image.h"
#include "graphics/pixel_primitives.h"
#include "graphics/presentation.h"
#include "graphics/scalers.h"
#include "platform/window_system.h"

namespace {

// The presentation benches scale the 1280x720 layer by 1.5 in each direction, so the scaled buffer
// holds 1920 * 1080 = 2,073,600 pixels against 921,600 in the source.
constexpr int kWidth = 1280, kHeight = 720, kOutWidth = 1920, kOutHeight = 1080;

// Returns `count` 32-bit pixels filled from a Mersenne Twister. The same seed always yields the
// same contents, so each buffer starts identical from run to run. All four bytes of a pixel are
// random, so source-alpha blends see every alpha value. The block is requested as `count * 4`
// bytes and is never released.
uint32_t* RandomPixels(size_t count, unsigned seed) {
    // A block of the engine's own pixel allocation.
    auto* p = reinterpret_cast<uint32_t*>(NewPixelBlock(count * 4));
    std::mt19937 rng(seed);
    for (size_t i = 0; i < count; ++i) p[i] = rng();
    return p;
}

// Holds three shared pixel blocks: the canvas and the layer are 1280x720 (seeds 2 and 3), and the
// scaled output is 1920x1080 (seed 4). The members are filled first; the body then builds the
// primitive, interpolation and blend tables.
struct Buffers {
    Buffers()
        : canvas(RandomPixels(size_t{kWidth} * kHeight, 2)),
          layer(RandomPixels(size_t{kWidth} * kHeight, 3)),
          scaled(RandomPixels(size_t{kOutWidth} * kOutHeight, 4)) {
        // Because these tables are built here, every bench that calls TheBuffers() has them ready
        // before its first blend or scale.
        InitPixelPrimitives(true, true);
        FillInterpolationTables();
        BuildBlendTables();
    }
    uint32_t *canvas, *layer, *scaled;
};
// This function-local static is built on its first call and shared by every bench in the file. The
// canvas is blended into by each blend bench and is never reset between them.
Buffers& TheBuffers() {
    static Buffers buffers;
    return buffers;
}

// A frame of kFrameLayers full-screen layers blended over one canvas by the
// workers, as the compositor hands them out: one fork per layer. Argument 0: no
// workers started (every row on the calling thread).
constexpr int kFrameLayers = 16;

// Each of the 16 frame layers is allocated and filled on first use, with seeds 10 to 25, and then
// cached. `i` must lie in 0..kFrameLayers-1.
uint32_t* FrameLayer(int i) {
    static uint32_t* layers[kFrameLayers] = {};
    if (!layers[i]) layers[i] = RandomPixels(size_t{kWidth} * kHeight, 10 + i);
    return layers[i];
}

// For each of the 16 layers, this fills BlitBandCount() job records, one row band each, and runs
// them. Every job has the same type, mode and opacity, and blends a whole 1280-wide band of that
// layer into the shared canvas.
void RunBlendOnWorkers(benchmark::State& state, int jobType, int mode, int opacity) {
    Buffers& b = TheBuffers();
    // Touching every layer here keeps their allocation and random fill out of the first timed
    // iteration.
    for (int i = 0; i < kFrameLayers; ++i) FrameLayer(i);
    if (state.range(0) > 0) StartBlitWorkers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int layer = 0; layer < kFrameLayers; ++layer) {
            // The band count is read inside the loop, right before the records are filled, so it
            // always matches the worker setup currently running.
            const int bands = BlitBandCount();
            for (int i = 0; i < bands; ++i) {
                BlitJob& job = BlitJobRecord(i);
                job.type = jobType;
                // SplitRowBand divides rows 0..720 into `bands` parts and writes band i's limits
                // into y0 and y1.
                SplitRowBand(0, kHeight, bands, i, &job.y0, &job.y1);
                job.width = kWidth;
                job.sourceX = job.sourceY = job.destinationX = job.destinationY = 0;
                job.destination = {reinterpret_cast<uint8_t*>(b.canvas), kWidth};
                job.source = {reinterpret_cast<uint8_t*>(FrameLayer(layer)), kWidth};
                job.opacity = opacity;
                job.blendMode = mode;
            }
            // The same job records are overwritten for the next layer only after this call
            // returns.
            RunBlitJobs();
        }
    }
    // StopBlitWorkers is called even for argument 0, where no workers were started.
    StopBlitWorkers();
    // Each iteration counts 16 * 1280 * 720 = 14,745,600 blended pixels.
    state.SetItemsProcessed(state.iterations() * kFrameLayers * int64_t{kWidth} * kHeight);
}

void BM_WorkersSrcAlpha256(benchmark::State& s) { RunBlendOnWorkers(s, kBlitBlendSrcAlpha, kBlendNormal, 256); }
void BM_WorkersSrcAlpha200(benchmark::State& s) { RunBlendOnWorkers(s, kBlitBlendSrcAlpha, kBlendNormal, 200); }
void BM_WorkersCopy(benchmark::State& s) { RunBlendOnWorkers(s, kBlitBlendOpaque, kBlendNormal, 256); }
void BM_WorkersSoftLight(benchmark::State& s) { RunBlendOnWorkers(s, kBlitBlendSrcAlpha, kBlendSoftLight, 256); }

// Only these two blends also register argument 0, because the ratios below divide their /0 times
// by their /1 and /2 times.
BENCHMARK(BM_WorkersSrcAlpha256)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_WorkersSrcAlpha200)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_WorkersCopy)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_WorkersSoftLight)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

// Many small layers: 500 children of 32 x 32 pixels spread over the frame, each
// its own fork.
void BM_SmallLayers(benchmark::State& state) {
    Buffers& b = TheBuffers();
    // This bench has no argument-0 case, so workers are always started.
    StartBlitWorkers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int child = 0; child < 500; ++child) {
            const int bands = BlitBandCount();
            for (int i = 0; i < bands; ++i) {
                BlitJob& job = BlitJobRecord(i);
                job.type = kBlitBlendSrcAlpha;
                // Each child's 32 rows are split across the bands, so every child costs one fork,
                // however small it is.
                SplitRowBand(0, 32, bands, i, &job.y0, &job.y1);
                job.width = 32;
                job.sourceX = job.sourceY = 0;
                // Taking the position modulo width minus 32 keeps the block inside the canvas. For
                // example, child 100 gets x = 3700 % 1248 = 1204 and y = 1300 % 688 = 612.
                job.destinationX = (child * 37) % (kWidth - 32);
                job.destinationY = (child * 13) % (kHeight - 32);
                job.destination = {reinterpret_cast<uint8_t*>(b.canvas), kWidth};
                // Every child reads the same top-left 32x32 corner of the shared layer.
                job.source = {reinterpret_cast<uint8_t*>(b.layer), kWidth};
                job.opacity = 256;
                job.blendMode = kBlendNormal;
            }
            RunBlitJobs();
        }
    }
    StopBlitWorkers();
    // Each iteration counts 500 * 32 * 32 = 512,000 pixels.
    state.SetItemsProcessed(state.iterations() * 500 * 32 * 32);
}
BENCHMARK(BM_SmallLayers)->Arg(1)->Arg(2)->UseRealTime();

// Argument 0: no worker threads, the rows computed on the calling thread.
void BM_BilinearScale(benchmark::State& state) {
    Buffers& b = TheBuffers();
    if (state.range(0) > 0) StartBlitWorkers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The source corners and the output size are passed multiplied by 100. The
        // nearest-neighbour scaler below takes the same values unscaled.
        ScaleImageBilinearThreaded(b.scaled, b.layer, 0, 0, (kWidth - 1) * 100, (kHeight - 1) * 100, kWidth,
                                   kHeight, kOutWidth * 100, kOutHeight * 100);
        // ClobberMemory forces the stores into `b.scaled` to count as observed, so the scaling
        // work is not dropped.
        benchmark::ClobberMemory();
    }
    StopBlitWorkers();
    state.SetItemsProcessed(state.iterations() * int64_t{kOutWidth} * kOutHeight);
}
BENCHMARK(BM_BilinearScale)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

void BM_NearestScale(benchmark::State& state) {
    Buffers& b = TheBuffers();
    StartBlitWorkers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ScaleImageNearestThreaded(b.scaled, b.layer, 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight, kOutWidth,
                                  kOutHeight);
        benchmark::ClobberMemory();
    }
    StopBlitWorkers();
    state.SetItemsProcessed(state.iterations() * int64_t{kOutWidth} * kOutHeight);
}
BENCHMARK(BM_NearestScale)->Arg(1)->Arg(2)->UseRealTime();

void BM_SdlSoftStretchLinear(benchmark::State& state) {
    Buffers& b = TheBuffers();
    // Both surfaces wrap the existing buffers as 32-bit ARGB with a pitch of 4 * width bytes. This
    // way SDL's stretch reads and writes the very pixels the engine scalers use.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(b.layer, kWidth, kHeight, 32, 4 * kWidth,
                                                          SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(b.scaled, kOutWidth, kOutHeight, 32, 4 * kOutWidth,
                                                          SDL_PIXELFORMAT_ARGB8888);
    if (!src || !dst) {
        state.SkipWithError("SDL surfaces could not be made");
    } else {
        for (auto _ : state) {
            SDL_SoftStretchLinear(src, nullptr, dst, nullptr);
            benchmark::ClobberMemory();
        }
    }
    // SDL_FreeSurface accepts a null surface. It also leaves the wrapped buffers alone, since the
    // surfaces were created over memory they do not own.
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    state.SetItemsProcessed(state.iterations() * int64_t{kOutWidth} * kOutHeight);
}
BENCHMARK(BM_SdlSoftStretchLinear)->UseRealTime();

// The presentation road: a 1280x720 screen layer whose frame changed in part,
// scaled bilinear to a 1920x1080 output and handed to the window (the null
// window backend copies the finished frame, as a real one uploads it).
void BM_PresentBilinear(benchmark::State& state) {
    Buffers& b = TheBuffers();
    // The null backend lets the whole presentation run without a display.
    if (!InitWindowSystem(WindowBackend::kNull)) {
        state.SkipWithError("no window system");
        return;
    }
    WindowCreateInfo info;
    info.clientWidth = kOutWidth;
    info.clientHeight = kOutHeight;
    WindowRecord window;
    window.window = CreatePlatformWindow(info);
    LayerImage layer;
    layer.width = kWidth;
    layer.height = kHeight;
    layer.pixels = reinterpret_cast<uint8_t*>(b.layer);
    // The compose rectangle marks only part of the layer's frame as changed, which is the
    // partial-change case this bench describes.
    layer.composeRect = {0, 0, 99, 99};
    // These settings and the output geometry are set before FitScaleBufferToOutput is called, and
    // before the first present.
    gSettings.scaleMode = 1;
    gSettings.cpuScaleFilter = 1;
    gScreenGeometry.displayWidth = gScreenGeometry.outputWidth = kOutWidth;
    gScreenGeometry.displayHeight = gScreenGeometry.outputHeight = kOutHeight;
    FitScaleBufferToOutput();
    StartBlitWorkers(static_cast<int>(state.range(0)));
    for (auto _ : state) PresentLayerToWindow(&window, &layer);
    StopBlitWorkers();
    // The pixels belong to the shared Buffers, so the layer's pointer is cleared before the layer
    // goes out of scope.
    layer.pixels = nullptr;
    ShutdownWindowSystem();
    state.SetItemsProcessed(state.iterations() * int64_t{kOutWidth} * kOutHeight);
}
BENCHMARK(BM_PresentBilinear)->Arg(1)->Arg(2)->UseRealTime();

// Each entry registers the time of the first named bench over the time of the second. The names,
// including their /N argument suffixes, must match registered benchmarks exactly. The array exists
// only so that these registrations run at static initialisation.
const bool kRatios[] = {
    // Speed-ups (none's time over the workers'): one worker never below 1; two
    // at least 1.7 unless the memory peer below scales no better.
    AddBenchRatio("16 layers source alpha, none / one worker (target >= 1)", "BM_WorkersSrcAlpha256/0",
                  "BM_WorkersSrcAlpha256/1"),
    AddBenchRatio("16 layers source alpha, none / two workers (target >= 1.7 unless memory-bound)",
                  "BM_WorkersSrcAlpha256/0", "BM_WorkersSrcAlpha256/2"),
    AddBenchRatio("16 layers soft light (compute-bound), none / one worker (target >= 1)",
                  "BM_WorkersSoftLight/0", "BM_WorkersSoftLight/1"),
    AddBenchRatio("16 layers soft light (compute-bound), none / two workers (target >= 1.7)",
                  "BM_WorkersSoftLight/0", "BM_WorkersSoftLight/2"),
    AddBenchRatio("memory bound: same bytes streamed, one thread / two threads", "BM_BandwidthPeer/1",
                  "BM_BandwidthPeer/2"),
    AddBenchRatio("bilinear (compute-bound), none / two workers (target >= 1.7)", "BM_BilinearScale/0",
                  "BM_BilinearScale/2"),
    AddBenchRatio("source alpha 200, two workers / one", "BM_WorkersSrcAlpha200/2", "BM_WorkersSrcAlpha200/1"),
    AddBenchRatio("copy, two workers / one", "BM_WorkersCopy/2", "BM_WorkersCopy/1"),
    AddBenchRatio("bilinear, two workers / one", "BM_BilinearScale/2", "BM_BilinearScale/1"),
    AddBenchRatio("bilinear one worker / SDL linear stretch (target <= 1)", "BM_BilinearScale/1",
                  "BM_SdlSoftStretchLinear"),
    AddBenchRatio("bilinear on the calling thread / SDL linear stretch", "BM_BilinearScale/0",
                  "BM_SdlSoftStretchLinear"),
    AddBenchRatio("bilinear two workers / SDL linear stretch", "BM_BilinearScale/2", "BM_SdlSoftStretchLinear"),
    AddBenchRatio("whole presentation, one worker / SDL linear stretch", "BM_PresentBilinear/1",
                  "BM_SdlSoftStretchLinear"),
    AddBenchRatio("whole presentation, two workers / one", "BM_PresentBilinear/2", "BM_PresentBilinear/1"),
};

}  // namespace
