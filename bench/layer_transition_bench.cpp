// The rule-image transition of two 1280x720 layers into a third, beside two
// passes of the compositor's source-alpha row over the same size (the target:
// the transition is no slower than those two passes), and the scalar row.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_ratios.h"
#include "bench/bench_layer_root.h"
#include "bench/bench_skips.h"
#include "bench/round_ratios.h"
#include "core/tree_roots.h"
#include "graphics/blend_rows.h"
#include "graphics/blend_tables.h"
#include "graphics/layer_blends.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_primitives.h"
#include "graphics/transition_rows.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr size_t kBytes = size_t{4} * kWidth * kHeight;

struct Images {
    Images() {
        // Pixel buffers of the engine's own allocation, as the layers have them.
        for (uint8_t** p : {&s, &b, &m, &out}) *p = AllocPixelBuffer(nullptr, kWidth, kHeight, "image");
        std::mt19937 rng(3);
        for (size_t i = 0; i < kBytes; ++i) {
            s[i] = static_cast<uint8_t>(rng());
            b[i] = static_cast<uint8_t>(rng());
            m[i] = static_cast<uint8_t>(rng());
            out[i] = static_cast<uint8_t>(rng());
        }
        InitPixelPrimitives(true, true);
        FillInterpolationTables();
        BuildBlendTables();
    }
    uint8_t *s, *b, *m, *out;
};
Images& TheImages() {
    static Images images;
    return images;
}

// Four 1280x720 layers made by the engine's layer code under a layer root:
// the two images, the rule image and the output. Each case makes its own and
// releases it (other cases release the engine's trees).
class TransitionLayers {
    BenchLayerRoot root_{kWidth, kHeight};  // made first, released last

public:
    TransitionLayers() {
        TheImages();  // the tables
        std::mt19937 rng(5);
        const char* names[] = {"s", "b", "m", "out"};
        for (int i = 0; i < 4; ++i) {
            nodes[i] = CreateTreeNode(gLayerTreeRoot, names[i], kNodeLeaf, i + 1);
            LayerImage* image = AttachNewLayerImage(nodes[i]);
            image->width = kWidth;
            image->height = kHeight;
            image->pixels = AllocPixelBuffer(nullptr, kWidth, kHeight, names[i]);
            for (size_t p = 0; p < kBytes; ++p) image->pixels[p] = static_cast<uint8_t>(rng());
        }
    }
    TransitionLayers(const TransitionLayers&) = delete;
    TransitionLayers& operator=(const TransitionLayers&) = delete;
    TreeNode* nodes[4] = {};
};

// The engine's transition command at progress 128 over a soft edge (most mask
// bytes take the full formula): layers, weight table and rows as a game runs it.
void BM_RuleTransition(benchmark::State& state) {
    TransitionLayers layers;
    for (auto _ : state) {
        CrossfadeLayersByMask(layers.nodes[0], layers.nodes[1], layers.nodes[2], layers.nodes[3], 0, 0, 128, 64);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

void BM_RuleTransitionScalar(benchmark::State& state) {
    Images& f = TheImages();
    BuildMaskWeightTable(128, 64, 256);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = size_t{4} * kWidth * y;
            CrossfadeRowByMaskReference(f.out + at, f.s + at, f.b + at, f.m + at, kWidth);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

// The compositor's source-alpha row over the whole frame, `first` and then
// `second` onto `out`.
void TwoSourceAlphaPasses(uint8_t* out, const uint8_t* first, const uint8_t* second) {
    const OpacityBlendRow row = FindBlendRow(kBlendKindSrcAlpha, kBlendNormal, 1).opacityRow;
    for (const uint8_t* source : {first, second})
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = size_t{4} * kWidth * y;
            row(out + at, source + at, 256, 4 * kWidth);
        }
    benchmark::ClobberMemory();
}

void BM_TwoSourceAlphaPasses(benchmark::State& state) {
    Images& f = TheImages();
    for (auto _ : state) TwoSourceAlphaPasses(f.out, f.s, f.b);
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

// The transition command and its two references on the same four layers,
// taken in turn, round after round: separate benchmarks meet the machine at
// different moments and the layers wherever earlier cases left the memory,
// where one round meets all three alike. The time is the transition's; the
// counters are the medians and extremes of each round's ratios to the two
// source-alpha passes (the target: at most 1) and to memcpy of a frame (at
// most 2.6; about 2.0 is the memory's limit).
void BM_RuleTransitionBesideItsReferences(benchmark::State& state) {
    TransitionLayers layers;
    uint8_t* pixels[4];
    for (int i = 0; i < 4; ++i) pixels[i] = LayerImageOf(layers.nodes[i])->pixels;
    std::vector<double> vsPasses, vsMemcpy;
    for (auto _ : state) {
        const double transition = SecondsOf([&] {
            CrossfadeLayersByMask(layers.nodes[0], layers.nodes[1], layers.nodes[2], layers.nodes[3], 0, 0, 128, 64);
            benchmark::ClobberMemory();
        });
        const double passes = SecondsOf([&] { TwoSourceAlphaPasses(pixels[3], pixels[0], pixels[1]); });
        const double copied = SecondsOf([&] {
            std::memcpy(pixels[3], pixels[0], kBytes);
            benchmark::ClobberMemory();
        });
        state.SetIterationTime(transition);
        vsPasses.push_back(transition / passes);
        vsMemcpy.push_back(transition / copied);
    }
    SetRoundRatioCounters(state, "vs_two_passes", vsPasses);
    SetRoundRatioCounters(state, "vs_memcpy", vsMemcpy);
}

// The vector form the case's argument names (its place in TransitionRowForms)
// with the weights of a soft edge at progress 128, or null when the processor
// lacks it (the case is then marked so).
const TransitionRowForm* ChosenForm(benchmark::State& state, TransitionWeights* weights) {
    static const std::vector<TransitionRowForm> forms = TransitionRowForms();
    const auto index = static_cast<size_t>(state.range(0));
    if (index >= forms.size() || !forms[index].supported) {
        SkipAsUnavailable(state, "the processor lacks this form");
        return nullptr;
    }
    state.SetLabel(forms[index].name);
    BuildMaskWeightTable(128, 64, 256);
    PrepareTransitionWeights(weights);
    return &forms[index];
}

// Each vector form of the row alone (argument: its place in TransitionRowForms).
void BM_RuleTransitionForm(benchmark::State& state) {
    Images& f = TheImages();
    TransitionWeights weights;
    const TransitionRowForm* form = ChosenForm(state, &weights);
    if (!form) return;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = size_t{4} * kWidth * y;
            form->row(f.out + at, f.s + at, f.b + at, f.m + at, kWidth, weights);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}

// Each vector form on eight rows of the images again and again: the rows stay
// in the cache, so this is the form's own cost without the memory's.
void BM_RuleTransitionFormInCache(benchmark::State& state) {
    Images& f = TheImages();
    TransitionWeights weights;
    const TransitionRowForm* form = ChosenForm(state, &weights);
    if (!form) return;
    constexpr int kRows = 8;
    for (auto _ : state) {
        for (int y = 0; y < kRows; ++y) {
            const size_t at = size_t{4} * kWidth * y;
            form->row(f.out + at, f.s + at, f.b + at, f.m + at, kWidth, weights);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{4} * kWidth * kRows);
}

BENCHMARK(BM_RuleTransition)->UseRealTime();
BENCHMARK(BM_RuleTransitionForm)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseRealTime();
BENCHMARK(BM_RuleTransitionFormInCache)->Arg(2)->Arg(3)->UseRealTime();
BENCHMARK(BM_RuleTransitionScalar)->UseRealTime();
BENCHMARK(BM_TwoSourceAlphaPasses)->UseRealTime();
BENCHMARK(BM_RuleTransitionBesideItsReferences)->Iterations(500)->UseManualTime();

const bool kTransitionRatio = AddBenchRatio("rule transition / two source-alpha passes (target <= 1)",
                                            "BM_RuleTransition", "BM_TwoSourceAlphaPasses");
// Three images read and one written, where memcpy reads one and writes one:
// about twice memcpy's time (BM_Memcpy, the frame rows of the composition
// bench) is the memory's limit.
const bool kTransitionLimitRatio = AddBenchRatio(
    "rule transition / memcpy of a frame (limit about 2.0, target <= 2.6)", "BM_RuleTransition", "BM_Memcpy");
const bool kTransitionVbmiRatio =
    AddBenchRatio("rule transition in the cache, byte-permute form / word-permute form",
                  "BM_RuleTransitionFormInCache/3", "BM_RuleTransitionFormInCache/2");
const bool kTransitionScalarRatio =
    AddBenchRatio("rule transition / its scalar row", "BM_RuleTransition", "BM_RuleTransitionScalar");

}  // namespace
