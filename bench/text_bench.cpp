// A full message page: about 400 Japanese characters, each drawn as a shadow,
// an outline and the body over the layer, smoothed, into a 1280x720 layer;
// with the glyph cache cold (faces reopened, every character rendered anew)
// and warm. Also the typing of such a page through the message text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/fonts.h"
#include "graphics/glyph_drawing.h"
#include "graphics/glyph_overlay.h"
#include "graphics/layer_image.h"
#include "graphics/message_text.h"
#include "platform/glyph_rasterizer.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720, kSize = 24, kLine = 30;

std::vector<std::string> PageCharacters() {
    std::vector<std::string> out;
    for (int k = 0x829F; k <= 0x82B6; ++k) out.push_back({char(k >> 8), char(k & 0xFF)});  // kana
    for (int lead : {0x89, 0x8A})
        for (int trail = 0x40; trail <= 0xFC && out.size() < 400; ++trail)
            if (trail != 0x7F) out.push_back({char(lead), char(trail)});
    return out;
}

struct Page {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t{kWidth} * kHeight * 4, 0);
    uint8_t hasAlpha = 0;
    std::vector<std::string> characters = PageCharacters();
    Page() {
        static bool built = false;
        if (!built) BuildFontList();
        built = true;
    }
    GlyphCanvas Canvas() { return GlyphCanvas{pixels.data(), kWidth, kHeight, kWidth * 4, &hasAlpha}; }
    void Draw() {
        GlyphStyle body;
        body.characterSize = kSize;
        body.lineHeight = kLine;
        body.glyphFlag = 1;
        body.colour = 0xFFFFFF;
        GlyphStyle edge = body;
        edge.colour = 0x202020;
        const GlyphCanvas canvas = Canvas();
        int32_t x = 16, y = 16;
        for (const std::string& c : characters) {
            if (x + kSize + 16 >= kWidth) {
                x = 16;
                y += kLine + 4;
            }
            DrawTextGlyph(c.c_str(), edge, 13, x, y, canvas);  // shadow
            DrawTextGlyph(c.c_str(), edge, 2, x, y, canvas);   // outline
            x += DrawTextGlyph(c.c_str(), body, 0, x, y, canvas);
        }
    }
};

void BM_MessagePageWarm(benchmark::State& state) {
    Page page;
    page.Draw();
    for (auto _ : state) {
        page.Draw();
        benchmark::DoNotOptimize(page.pixels.data());
    }
    state.counters["glyphs"] = benchmark::Counter(400.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MessagePageWarm)->Unit(benchmark::kMillisecond);

// The same with the glyph composite's AVX2 form, as on processors without AVX-512.
void BM_MessagePageWarmAvx2(benchmark::State& state) {
    SetOverlayGlyphAvx512Allowed(false);
    BM_MessagePageWarm(state);
    SetOverlayGlyphAvx512Allowed(true);
}
BENCHMARK(BM_MessagePageWarmAvx2)->Unit(benchmark::kMillisecond);

void BM_MessagePageCold(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        state.PauseTiming();
        ReleaseGlyphRenderSlots();
        state.ResumeTiming();
        page.Draw();
        benchmark::DoNotOptimize(page.pixels.data());
    }
}
BENCHMARK(BM_MessagePageCold)->Unit(benchmark::kMillisecond);

// The typing of a page (shown at once, as while skipping), glyph bodies only.
void BM_MessagePageTyped(benchmark::State& state) {
    Page page;
    CreateMessageTextBuffer();
    // A layer node of its own (no tree around it) over the page's pixels.
    LayerImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels = page.pixels.data();
    TreeNode node{};
    node.payload = &image;
    node.payloadKind = kPayloadLayerImage;
    TreeNode* const target = &node;
    std::string text;
    for (const std::string& c : page.characters) text += c;
    gMessageText->characterSize = kSize;
    gMessageText->lineHeight = 28;
    gMessageText->glyphFlag = 1;
    for (auto _ : state) {
        gMessageText->resetRequest = 1;
        ResetMessageTextBuffers();
        gMessageText->penX = gMessageText->penY = 0;
        gMessageText->targetLayer = target;
        AppendMessageTextBytes(text.data(), text.size(), false);
        gMessageShowAtOnce = 1;
        AdvanceMessageText();
        benchmark::DoNotOptimize(page.pixels.data());
    }
    image.pixels = nullptr;
}
BENCHMARK(BM_MessagePageTyped)->Unit(benchmark::kMillisecond);

}  // namespace
