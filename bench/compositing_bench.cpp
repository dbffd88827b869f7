// Composition throughput over one 1280x720 frame: the blend rows against
// memcpy and pixman's OVER on the same buffers; then the whole compositor
// (ComposeLayerTree over a layer tree of 1, 4 and 16 full-screen layers, on one
// and two blit workers) against pixman OVER, memcpy and the bare source-alpha
// rows of the same layers. Every buffer is a pixel buffer of the engine's own
// allocation, as the layers of a game get them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include <string>
#include <vector>

#include "bench/bench_layer_root.h"
#include "bench/bench_ratios.h"
#include "bench/bench_skips.h"
#include "bench/round_ratios.h"
#include "core/tree_roots.h"
#include "graphics/arithmetic_blend_rows.h"
#include "graphics/blend_rows.h"
#include "graphics/blend_rows_avx2.h"
#include "graphics/blit_workers.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_primitives.h"
#include "graphics/soft_light_rows.h"

#if defined(QORVEL_HAVE_PIXMAN)
#include <pixman.h>
#endif

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr size_t kBytes = size_t{4} * kWidth * kHeight;

// Random bytes, quickly: every case that builds a tree fills 17 frames.
void FillRandomBytes(uint8_t* p, size_t n, uint64_t seed) {
    for (size_t i = 0; i < n; i += 8) {
        uint64_t z = (seed += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        std::memcpy(p + i, &z, n - i < 8 ? n - i : 8);
    }
}

struct Frame {
    Frame() {
        dst = AllocPixelBuffer(nullptr, kWidth, kHeight, "dst");
        src = AllocPixelBuffer(nullptr, kWidth, kHeight, "src");
        mask = AllocPixelBuffer(nullptr, kWidth, kHeight, "mask");
        FillRandomBytes(dst, kBytes, 1);
        FillRandomBytes(src, kBytes, 2);
        FillRandomBytes(mask, kBytes, 3);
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
// A source alpha row of `mode` from a table filled by `fill` over the scalar
// rows: the scalar rows themselves, the AVX2 rows that gather from the mode
// table, or the AVX2 rows that compute the bytes.
void RunTableModeForm(benchmark::State& state, int mode, bool (*fill)(BlendRowEntry*)) {
    // The frame first: it builds the tables the forms are made from.
    Frame& f = TheFrame();
    static BlendRowEntry table[kBlendRowTableSize];
    FillScalarBlendRows(table);
    if (fill != nullptr && !fill(table)) {
        SkipAsUnavailable(state, "the processor lacks this form");
        return;
    }
    const OpacityBlendRow row = table[BlendRowIndex(kBlendKindSrcAlpha, mode, 1)].opacityRow;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = size_t{4} * kWidth * y;
            row(f.dst + at, f.src + at, 256, 4 * kWidth);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
void BM_SoftLightSrcAlphaScalar(benchmark::State& s) { RunTableModeForm(s, kBlendSoftLight, nullptr); }
void BM_SoftLightSrcAlphaGather(benchmark::State& s) { RunTableModeForm(s, kBlendSoftLight, FillAvx2BlendRows); }
void BM_SoftLightSrcAlphaAvx2(benchmark::State& s) { RunTableModeForm(s, kBlendSoftLight, FillAvx2SoftLightRows); }
// A table mode computed in words (where AVX-512 is there) and its gathering row.
void BM_OverlaySrcAlpha(benchmark::State& s) { RunOpacityRows(s, kBlendKindSrcAlpha, kBlendOverlay, 256); }
void BM_OverlaySrcAlphaGather(benchmark::State& s) { RunTableModeForm(s, kBlendOverlay, FillAvx2BlendRows); }
void BM_OverlaySrcAlphaAvx2(benchmark::State& s) { RunTableModeForm(s, kBlendOverlay, FillAvx2ArithmeticBlendRows); }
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
BENCHMARK(BM_SoftLightSrcAlphaScalar)->UseRealTime();
BENCHMARK(BM_SoftLightSrcAlphaGather)->UseRealTime();
BENCHMARK(BM_SoftLightSrcAlphaAvx2)->UseRealTime();
BENCHMARK(BM_OverlaySrcAlpha)->UseRealTime();
BENCHMARK(BM_OverlaySrcAlphaGather)->UseRealTime();
BENCHMARK(BM_OverlaySrcAlphaAvx2)->UseRealTime();
BENCHMARK(BM_MaskSoftEdge)->UseRealTime();
BENCHMARK(BM_MaskHardEdge)->UseRealTime();

const bool kCopyRatio = AddBenchRatio("copy row / memcpy (target <= 1.3)", "BM_Copy", "BM_Memcpy");
const bool kSoftLightScalarRatio = AddBenchRatio("soft light source alpha row / its scalar form",
                                                 "BM_SoftLightSrcAlpha", "BM_SoftLightSrcAlphaScalar");
const bool kSoftLightGatherRatio = AddBenchRatio("soft light source alpha row / the AVX2 row gathering from its table",
                                                 "BM_SoftLightSrcAlpha", "BM_SoftLightSrcAlphaGather");
const bool kSoftLightAvx2Ratio = AddBenchRatio("soft light source alpha AVX2 row / the AVX2 row gathering from its table",
                                               "BM_SoftLightSrcAlphaAvx2", "BM_SoftLightSrcAlphaGather");
const bool kOverlayGatherRatio = AddBenchRatio("overlay source alpha row / the AVX2 row gathering from its table",
                                               "BM_OverlaySrcAlpha", "BM_OverlaySrcAlphaGather");
const bool kOverlayAvx2Ratio = AddBenchRatio("overlay source alpha AVX2 row / the AVX2 row gathering from its table",
                                             "BM_OverlaySrcAlphaAvx2", "BM_OverlaySrcAlphaGather");
const bool kSrcAlphaMemcpyRatio =
    AddBenchRatio("source alpha 256 row / memcpy (target <= 2.0)", "BM_SrcAlpha256", "BM_Memcpy");

#if defined(QORVEL_HAVE_PIXMAN)
// pixman's operator `op` of the frame's source onto its destination, the
// same buffers the rows blend.
void RunPixmanFrame(benchmark::State& state, pixman_op_t op) {
    Frame& f = TheFrame();
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(f.src), 4 * kWidth);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(f.dst), 4 * kWidth);
    for (auto _ : state) {
        pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

void BM_PixmanOver(benchmark::State& state) { RunPixmanFrame(state, PIXMAN_OP_OVER); }
BENCHMARK(BM_PixmanOver)->UseRealTime();
const bool kPixmanRatio = AddBenchRatio("source alpha 256, one thread / pixman OVER (target <= 1)",
                                        "BM_SrcAlpha256", "BM_PixmanOver");
const bool kPixmanRatio200 = AddBenchRatio("source alpha 200, one thread / pixman OVER",
                                           "BM_SrcAlpha200", "BM_PixmanOver");

// pixman's soft light on the same buffers: its formula differs from ours, so
// this compares the cost of a comparable per-pixel job, not the bytes.
void BM_PixmanSoftLight(benchmark::State& state) { RunPixmanFrame(state, PIXMAN_OP_SOFT_LIGHT); }
BENCHMARK(BM_PixmanSoftLight)->UseRealTime();
const bool kSoftLightRatio = AddBenchRatio("soft light source alpha, one thread / pixman soft light (target <= 0.1)",
                                           "BM_SoftLightSrcAlpha", "BM_PixmanSoftLight");
const bool kSoftLightOpaqueRatio = AddBenchRatio("soft light opaque, one thread / pixman soft light",
                                                 "BM_SoftLightOpaque", "BM_PixmanSoftLight");
#endif

// ---- The whole compositor over a layer tree ---------------------------------

// The cases of one frame: every child full screen over a screen layer "W0".
enum TreeCase : int64_t {
    kTreeSrcAlpha256,  // kind 1, opacity 256
    kTreeSrcAlpha200,  // kind 1, opacity 200
    kTreeCopy,         // kind 0, opacity 256: the topmost child covers the frame
    kTreeSoftLight,    // kind 1, soft light (a table mode)
    kTreeMask,         // kind 2 through a mask layer, progress 128, vagueness 64
};
constexpr int kMaxTreeLayers = 16;

// A layer root and a screen layer "W0" of 1280 x 720, made by the engine's
// layer code, with `children` full-screen children of random pixels and one
// mask layer. Each case makes its own and releases it at its end: other cases
// (the script loop) release the engine's trees, so none may outlive its case.
class BenchLayerTree {
    BenchLayerRoot root_{kWidth, kHeight};  // made first, released last

public:
    explicit BenchLayerTree(int children) : count_(children) {
        TheFrame();  // the tables
        std::strcpy(gLayerBasePath, "W0");
        CreateBlankLayer("W0", kWidth, kHeight, 1);
        screen_ = FindNodeByPath(gLayerTreeRoot, "W0", kNodeFolder);
        for (int i = 0; i < count_ + 1; ++i) {
            const std::string path = i < count_ ? "W0/layer" + std::to_string(i) : "W0/mask";
            TreeNode* node = CreateTreeNode(gLayerTreeRoot, path.c_str(), kNodeLeaf, i + 1);
            LayerImage* image = AttachNewLayerImage(node);
            image->width = kWidth;
            image->height = kHeight;
            image->pixels = AllocPixelBuffer(nullptr, kWidth, kHeight, path.c_str());
            FillRandomBytes(image->pixels, kBytes, 7 + i);
            (i < count_ ? children_[i] : mask_) = image;
        }
        mask_->visible = 0;
    }
    BenchLayerTree(const BenchLayerTree&) = delete;
    BenchLayerTree& operator=(const BenchLayerTree&) = delete;

    LayerImage& Screen() { return *LayerImageOf(screen_); }
    TreeNode* ScreenNode() { return screen_; }
    LayerImage* Child(int i) { return children_[i]; }

    void Prepare(TreeCase c) {
        for (int i = 0; i < count_; ++i) {
            LayerImage& k = *children_[i];
            k.visible = 1;
            k.hasAlpha = c == kTreeCopy || c == kTreeMask ? 0 : 1;
            k.opacity = c == kTreeSrcAlpha200 ? 200 : 256;
            k.blendMode = c == kTreeSoftLight ? kBlendSoftLight : kBlendNormal;
            k.maskProgress = c == kTreeMask ? 128 : 256;
            k.maskVagueness = 64;
            std::strcpy(k.maskLayerPath, c == kTreeMask ? "mask" : "");
        }
    }
    // The whole frame marked dirty, as a full-screen change leaves it.
    void MarkWholeFrame() {
        LayerImage& s = Screen();
        s.dirtyRect = {0, 0, kWidth - 1, kHeight - 1};
        s.dirtyFlag = 1;
        s.changedFlag = 1;
    }

private:
    int count_;
    TreeNode* screen_ = nullptr;
    LayerImage* children_[kMaxTreeLayers] = {};
    LayerImage* mask_ = nullptr;
};

// Arguments: case, layers, workers.
void BM_ComposeTree(benchmark::State& state) {
    const auto c = static_cast<TreeCase>(state.range(0));
    const int layers = static_cast<int>(state.range(1));
    BenchLayerTree tree(layers);
    tree.Prepare(c);
    // Workers 0: no worker threads, every row computed on the calling thread
    // (its CPU time is the single-thread cost even on a busy machine).
    if (state.range(2) > 0) StartBlitWorkers(static_cast<int>(state.range(2)));
    for (auto _ : state) {
        tree.MarkWholeFrame();
        if (ComposeLayerTree(tree.ScreenNode(), 0, 0) != 0) {
            state.SkipWithError("composition failed");
            break;
        }
        ResetLayerDirtyRects(tree.ScreenNode());
    }
    StopBlitWorkers();
    state.SetItemsProcessed(state.iterations() * layers * int64_t{kWidth} * kHeight);
}

constexpr const char* kTreeCaseNames[] = {"srcalpha256", "srcalpha200", "copy", "softlight", "mask"};
void TreeArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"case", "layers", "workers"});
    for (int64_t c = kTreeSrcAlpha256; c <= kTreeMask; ++c)
        for (int64_t layers : {1, 4, 16})
            for (int64_t workers : {0, 1, 2}) b->Args({c, layers, workers});
}
BENCHMARK(BM_ComposeTree)->Apply(TreeArguments)->UseRealTime()->Unit(benchmark::kMillisecond);

std::string TreeRun(int64_t c, int layers, int workers) {
    return "BM_ComposeTree/case:" + std::to_string(c) + "/layers:" + std::to_string(layers) +
           "/workers:" + std::to_string(workers);
}

// The tree's layers copied onto its canvas one after another.
void MemcpyLayersOnce(BenchLayerTree& tree, int layers) {
    for (int i = 0; i < layers; ++i) std::memcpy(tree.Screen().pixels, tree.Child(i)->pixels, kBytes);
    benchmark::ClobberMemory();
}

// memcpy of the bytes the copy case moves: one frame per layer.
void BM_MemcpyLayers(benchmark::State& state) {
    const int layers = static_cast<int>(state.range(0));
    BenchLayerTree tree(layers);
    for (auto _ : state) MemcpyLayersOnce(tree, layers);
    state.SetItemsProcessed(state.iterations() * layers * int64_t{kWidth} * kHeight);
}
// With 16 layers it is the memory's floor for the source-alpha tree: the same
// 16 frames read and the canvas written, with no arithmetic at all.
BENCHMARK(BM_MemcpyLayers)->ArgName("layers")->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

// The source-alpha row alone over the same layers onto the same canvas, row by
// row: what the compositor's source-alpha case costs without the tree, the
// clearing of the canvas and the hand-out of rows.
void SrcAlphaRowPasses(BenchLayerTree& tree, int layers) {
    const OpacityBlendRow row = FindBlendRow(kBlendKindSrcAlpha, kBlendNormal, 1).opacityRow;
    uint8_t* canvas = tree.Screen().pixels;
    for (int i = 0; i < layers; ++i) {
        const uint8_t* layer = tree.Child(i)->pixels;
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = size_t{4} * kWidth * y;
            row(canvas + at, layer + at, 256, 4 * kWidth);
        }
    }
    benchmark::ClobberMemory();
}

void BM_SrcAlphaLayerRows(benchmark::State& state) {
    const int layers = static_cast<int>(state.range(0));
    BenchLayerTree tree(layers);
    for (auto _ : state) SrcAlphaRowPasses(tree, layers);
    state.SetItemsProcessed(state.iterations() * layers * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_SrcAlphaLayerRows)->ArgName("layers")->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kTreeRatios[] = {
    // The topmost opaque layer covers the frame, so the copy case draws one
    // layer whatever the count: compared with one frame of memcpy.
    AddBenchRatio("tree copy, 1 layer, one worker / memcpy (target <= 1.1)", TreeRun(kTreeCopy, 1, 1),
                  "BM_MemcpyLayers/layers:1"),
    AddBenchRatio("tree copy, 16 layers, one worker / memcpy of one frame", TreeRun(kTreeCopy, 16, 1),
                  "BM_MemcpyLayers/layers:1"),
    AddBenchRatio("tree copy, 1 layer, calling thread / memcpy (target <= 1.1)", TreeRun(kTreeCopy, 1, 0),
                  "BM_MemcpyLayers/layers:1"),
    AddBenchRatio("tree source alpha 256, 16 layers, one worker / 16 bare row passes (target <= 1.15)",
                  TreeRun(kTreeSrcAlpha256, 16, 1), "BM_SrcAlphaLayerRows/layers:16"),
    AddBenchRatio("tree source alpha 256, 16 layers, calling thread / 16 bare row passes (target <= 1.15)",
                  TreeRun(kTreeSrcAlpha256, 16, 0), "BM_SrcAlphaLayerRows/layers:16"),
    AddBenchRatio("tree source alpha 256, 16 layers, one worker / memcpy of the same 16 layers (the floor)",
                  TreeRun(kTreeSrcAlpha256, 16, 1), "BM_MemcpyLayers/layers:16"),
};

const bool kWorkerRatios = [] {
    for (int64_t c = kTreeSrcAlpha256; c <= kTreeMask; ++c)
        for (int layers : {1, 4, 16})
            AddBenchRatio(std::string("tree ") + kTreeCaseNames[c] + ", " + std::to_string(layers) +
                              " layers, two workers / one (target <= 0.59)",
                          TreeRun(c, layers, 2), TreeRun(c, layers, 1));
    return true;
}();

#if defined(QORVEL_HAVE_PIXMAN)
// pixman images over the tree's layers and canvas.
class PixmanLayers {
public:
    PixmanLayers(BenchLayerTree& tree, int layers)
        : dst_(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                        reinterpret_cast<uint32_t*>(tree.Screen().pixels), 4 * kWidth)) {
        for (int i = 0; i < layers; ++i)
            srcs_.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                     reinterpret_cast<uint32_t*>(tree.Child(i)->pixels), 4 * kWidth));
    }
    ~PixmanLayers() {
        for (pixman_image_t* src : srcs_) pixman_image_unref(src);
        pixman_image_unref(dst_);
    }
    PixmanLayers(const PixmanLayers&) = delete;
    PixmanLayers& operator=(const PixmanLayers&) = delete;
    // OVER of every layer onto the canvas, one after another.
    void Over() {
        for (pixman_image_t* src : srcs_)
            pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst_, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }

private:
    pixman_image_t* dst_;
    std::vector<pixman_image_t*> srcs_;
};

// pixman OVER of the same layers onto the same canvas, one after another.
void BM_PixmanOverLayers(benchmark::State& state) {
    const int layers = static_cast<int>(state.range(0));
    BenchLayerTree tree(layers);
    PixmanLayers pixman(tree, layers);
    for (auto _ : state) pixman.Over();
    state.SetItemsProcessed(state.iterations() * layers * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_PixmanOverLayers)->ArgName("layers")->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kTreePixmanRatios = [] {
    for (int layers : {1, 4, 16}) {
        const std::string pixman = "BM_PixmanOverLayers/layers:" + std::to_string(layers);
        AddBenchRatio("tree source alpha 256, " + std::to_string(layers) + " layers, one worker / pixman OVER" +
                          (layers == 16 ? " (target <= 0.35)" : " (target <= 1)"),
                      TreeRun(kTreeSrcAlpha256, layers, 1), pixman);
        AddBenchRatio("tree source alpha 200, " + std::to_string(layers) + " layers, one worker / pixman OVER",
                      TreeRun(kTreeSrcAlpha200, layers, 1), pixman);
        AddBenchRatio("tree source alpha 256, " + std::to_string(layers) + " layers, calling thread / pixman OVER" +
                          (layers == 16 ? " (target <= 0.35)" : " (target <= 1)"),
                      TreeRun(kTreeSrcAlpha256, layers, 0), pixman);
    }
    // Where the memory lets any 16-layer pass stand against pixman: below
    // this no compositor of these layers can go on this machine.
    AddBenchRatio("memcpy of the same 16 layers / pixman OVER (the floor of the ratio above)",
                  "BM_MemcpyLayers/layers:16", "BM_PixmanOverLayers/layers:16");
    return true;
}();

// The 16-layer source-alpha tree (argument: workers, 0 for the calling thread
// alone) and its three references over
// the same layers, taken in turn, round after round. This machine's speed
// drifts by a third from one minute to the next; separate benchmarks catch
// the tree and its references at different moments, where one round catches
// all four at the same one. The time is the tree's; the counters are the
// medians and the extremes of each round's ratios: to the 16 bare row passes,
// to pixman OVER, to memcpy of the same 16 layers (the floor), and that floor
// to pixman (below it no compositor of these layers goes).
void BM_SourceAlphaTreeBesideItsReferences(benchmark::State& state) {
    constexpr int kLayers = 16;
    BenchLayerTree tree(kLayers);
    tree.Prepare(kTreeSrcAlpha256);
    PixmanLayers pixman(tree, kLayers);
    if (state.range(0) > 0) StartBlitWorkers(static_cast<int>(state.range(0)));
    std::vector<double> vsRows, vsPixman, vsMemcpy, floorVsPixman;
    for (auto _ : state) {
        const double composed = SecondsOf([&] {
            tree.MarkWholeFrame();
            ComposeLayerTree(tree.ScreenNode(), 0, 0);
            ResetLayerDirtyRects(tree.ScreenNode());
        });
        const double rows = SecondsOf([&] { SrcAlphaRowPasses(tree, kLayers); });
        const double over = SecondsOf([&] { pixman.Over(); });
        const double copied = SecondsOf([&] { MemcpyLayersOnce(tree, kLayers); });
        state.SetIterationTime(composed);
        vsRows.push_back(composed / rows);
        vsPixman.push_back(composed / over);
        vsMemcpy.push_back(composed / copied);
        floorVsPixman.push_back(copied / over);
    }
    StopBlitWorkers();
    SetRoundRatioCounters(state, "vs_rows", vsRows);                   // the target: at most 1.15
    SetRoundRatioCounters(state, "vs_pixman", vsPixman);               // the target: at most 0.35
    SetRoundRatioCounters(state, "vs_memcpy", vsMemcpy);               // the floor
    SetRoundRatioCounters(state, "memcpy_vs_pixman", floorVsPixman);  // the floor of vs_pixman
}
BENCHMARK(BM_SourceAlphaTreeBesideItsReferences)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
