// The layer compositor on whole trees (all dirty, and a small dirty rectangle),
// and the image decoders against the libraries alone.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_layer_root.h"
#include "bench/bench_ratios.h"
#include "core/tree_roots.h"
#include "graphics/blend_rows.h"
#include "graphics/blit_workers.h"
#include "graphics/image_decoding.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_primitives.h"
#include "harness/image_files.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Every fixture and decoder benchmark calls this, but the function-local static runs the three
// table builders only once per process, and C++ makes that first initialisation thread-safe.
void InitTables() {
    static bool done = [] {
        InitPixelPrimitives(true, true);
        FillInterpolationTables();
        BuildBlendTables();
        return true;
    }();
    (void)done;
}

// A screen folder with `count` full-screen leaves of random pixels, blended
// with source alpha at opacity 200 so that none covers the others.
struct LayerTreeFixture {
    // Members are built in declaration order, so root exists before the constructor body creates
    // nodes in gLayerTreeRoot.
    BenchLayerRoot root{kWidth, kHeight};  // made first, released last

    // The screen folder "W0" must exist before FindNodeByPath looks it up and before any leaf path
    // under it is created.
    explicit LayerTreeFixture(int count) {
        InitTables();
        CreateBlankLayer("W0", kWidth, kHeight, 1);
        screen = FindNodeByPath(gLayerTreeRoot, "W0", kNodeFolder);
        // The fixed seed gives the same pixels on every run, so timings compare across runs.
        std::mt19937 rng(9);
        for (int i = 0; i < count; ++i) {
            char path[32];
            // Leaves are named W0/l0 to W0/l15 at most here, well inside the 32-byte buffer.
            std::snprintf(path, sizeof path, "W0/l%d", i);
            TreeNode* node = CreateTreeNode(gLayerTreeRoot, path, kNodeLeaf, i + 1);
            LayerImage* image = AttachNewLayerImage(node);
            image->width = kWidth;
            image->height = kHeight;
            image->pixels = AllocPixelBuffer(nullptr, kWidth, kHeight, path);
            // Each mt19937 draw fills one whole 4-byte pixel, its alpha byte included, so alpha
            // varies from pixel to pixel: 1280 * 720 pixels take 921600 draws.
            for (size_t p = 0; p < size_t{kWidth} * kHeight * 4; p += 4) {
                const uint32_t v = rng();
                std::memcpy(image->pixels + p, &v, 4);
            }
            image->hasAlpha = 1;
            image->opacity = 200;
        }
    }
    // The rectangle is inclusive: {0, 0, kWidth - 1, kHeight - 1} covers the whole screen, and
    // {600, 300, 663, 363} spans 64 columns and 64 rows.
    void MarkDirty(LayerRect r) {
        LayerImage* image = LayerImageOf(screen);
        image->dirtyRect = r;
        image->dirtyFlag = 1;
    }
    TreeNode* screen = nullptr;
};

// range(0): layers, range(1): workers.
void BM_ComposeWholeScreen(benchmark::State& state) {
    // The fixture is built before the loop, so allocating and filling the layers is not timed.
    LayerTreeFixture tree(static_cast<int>(state.range(0)));
    StartBlitWorkers(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        tree.MarkDirty({0, 0, kWidth - 1, kHeight - 1});
        // MarkDirty runs before every compose, so each iteration starts from the same dirty state.
        ComposeLayerTree(tree.screen, 0, 0);
    }
    StopBlitWorkers();
    // Items are pixels blended: with 16 layers, one iteration counts 16 * 921600 = 14745600.
    state.SetItemsProcessed(state.iterations() * state.range(0) * int64_t{kWidth} * kHeight);
}
// Real time is measured because the work is split over worker threads, whose CPU time the frame
// thread's clock would not see; the ratio names below depend on the "/real_time" suffix this adds.
BENCHMARK(BM_ComposeWholeScreen)
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({4, 2})
    ->Args({16, 1})
    ->Args({16, 2})
    ->UseRealTime();

// Only a 64 x 64 rectangle changed: the cost follows the rectangle, not the screen.
void BM_ComposeSmallDirtyRect(benchmark::State& state) {
    LayerTreeFixture tree(16);
    StartBlitWorkers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tree.MarkDirty({600, 300, 663, 363});
        ComposeLayerTree(tree.screen, 0, 0);
    }
    StopBlitWorkers();
    // The 16 must match the fixture's layer count: 16 * 64 * 64 = 65536 pixels per iteration.
    state.SetItemsProcessed(state.iterations() * 16 * 64 * 64);
}
BENCHMARK(BM_ComposeSmallDirtyRect)->Arg(1)->Arg(2)->UseRealTime();

// The names must match the registered runs exactly, including argument order and suffix, or the
// ratio finds no run.
const bool kComposeRatio = AddBenchRatio("compose 16 layers, 64x64 dirty vs whole screen (x)",
                                         "BM_ComposeWholeScreen/16/2/real_time",
                                         "BM_ComposeSmallDirtyRect/2/real_time");
// One worker is the frame thread alone, as with no worker at all.
const bool kComposeWorkersRatio = AddBenchRatio(
    "compose 16 layers whole screen, one worker / two workers (target >= 1.7)",
    "BM_ComposeWholeScreen/16/1/real_time", "BM_ComposeWholeScreen/16/2/real_time");

// A 1280 x 720 photo-like image: smooth gradients with noise.
std::vector<uint8_t> TestRgb() {
    std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
    std::mt19937 rng(4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            // For the pixel at x = 100, y = 30, red is 20 to 27, green 10 to 17 and blue 16 to 23.
            p[0] = static_cast<uint8_t>(x / 5 + (rng() & 7));
            p[1] = static_cast<uint8_t>(y / 3 + (rng() & 7));
            p[2] = static_cast<uint8_t>((x + y) / 8 + (rng() & 7));
        }
    return rgb;
}

const std::vector<uint8_t>& PngFile() {
    // The first write, with no buffer, only sets size to the bytes needed; the second writes into
    // a buffer of that size, and the resize keeps what was actually written.
    static const std::vector<uint8_t> file = [] {
        const std::vector<uint8_t> rgb = TestRgb();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kWidth;
        image.height = kHeight;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return file;
}

const std::vector<uint8_t>& JpegFile() {
    // The static local encodes the file on the first call only; later calls return the same bytes.
    static const std::vector<uint8_t> file = MakeJpeg(kWidth, kHeight, 3, TestRgb(), 90);
    return file;
}

void BM_DecodePngEngine(benchmark::State& state) {
    InitTables();
    // Without this call, the first timed iteration would also pay for encoding the file.
    PngFile();  // made before the timing
    LayerImage image;
    for (auto _ : state) {
        DecodePngBytes(PngFile(), &image, "bench.png");
        // This runs inside the loop, so the engine's time covers it as well as the decode.
        FillTransparentPixelColour(&image);
    }
    FreePixelBuffer(image.pixels);
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_DecodePngEngine)->UseRealTime();

// The peer: libpng's own simplified reader into B, G, R, A.
void BM_DecodePngLibraryAlone(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    PngFile();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // The output format is set after the header is read and before finish_read, which selects
        // BGRA conversion; a row stride of 0 means packed rows of width * 4 bytes.
        png_image_begin_read_from_memory(&image, PngFile().data(), PngFile().size());
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_DecodePngLibraryAlone)->UseRealTime();

void BM_DecodeJpegEngine(benchmark::State& state) {
    InitTables();
    JpegFile();  // made before the timing
    LayerImage image;
    for (auto _ : state) {
        DecodeJpegBytes(JpegFile(), &image, "bench.jpg");
        FillTransparentPixelColour(&image);
    }
    FreePixelBuffer(image.pixels);
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_DecodeJpegEngine)->UseRealTime();

// The peer: libjpeg-turbo decoding into B, G, R, A rows with its memory source.
void BM_DecodeJpegLibraryAlone(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    JpegFile();
    for (auto _ : state) {
        // A fresh decompressor is created and destroyed in every iteration, so its setup is timed
        // each time.
        jpeg_decompress_struct codec{};
        jpeg_error_mgr errors{};
        codec.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&codec);
        jpeg_mem_src(&codec, JpegFile().data(), JpegFile().size());
        jpeg_read_header(&codec, TRUE);
        // JCS_EXT_BGRA is a libjpeg-turbo extension and must be set between jpeg_read_header and
        // jpeg_start_decompress.
        codec.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&codec);
        while (codec.output_scanline < codec.output_height) {
            // Each call writes the current scanline into its own row of the buffer, one row at a
            // time.
            JSAMPROW row = &pixels[size_t{codec.output_scanline} * kWidth * 4];
            jpeg_read_scanlines(&codec, &row, 1);
        }
        jpeg_finish_decompress(&codec);
        jpeg_destroy_decompress(&codec);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_DecodeJpegLibraryAlone)->UseRealTime();

// The second ratio is registered only if the first call returns true, because && short-circuits.
const bool kDecodeRatios =
    AddBenchRatio("PNG decode, engine / libpng alone (time)", "BM_DecodePngEngine/real_time",
                  "BM_DecodePngLibraryAlone/real_time") &&
    AddBenchRatio("JPEG decode, engine / libjpeg alone (time)", "BM_DecodeJpegEngine/real_time",
                  "BM_DecodeJpegLibraryAlone/real_time");

}  // namespace
