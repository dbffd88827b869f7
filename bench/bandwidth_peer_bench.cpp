// The memory-bound peer of the worker benchmarks: the bytes of a frame of 16
// full-screen layers (each source read, the canvas read and written) streamed
// by a trivial loop on one and on two threads. The two threads meet after each
// layer through a spinning hand-off, about the cheapest there is, so their
// ratio is what the memory system allows any blend this light: when the
// workers' source alpha scales no better than this, bandwidth bounds it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kWidth = 1280, kHeight = 720, kLayers = 16;
constexpr size_t kRowBytes = size_t{kWidth} * 4;

struct PeerFrame {
    PeerFrame() {
        canvas = static_cast<uint8_t*>(std::aligned_alloc(64, kRowBytes * kHeight));
        std::memset(canvas, 0x40, kRowBytes * kHeight);
        for (int i = 0; i < kLayers; ++i) {
            layers[i] = static_cast<uint8_t*>(std::aligned_alloc(64, kRowBytes * kHeight));
            std::memset(layers[i], 0x10 * i, kRowBytes * kHeight);
        }
    }
    uint8_t* canvas;
    uint8_t* layers[kLayers];
};
PeerFrame& ThePeerFrame() {
    static PeerFrame frame;
    return frame;
}

// dst = average(dst, src), 16 bytes at a time: a read of each and a write.
void StreamRows(uint8_t* dst, const uint8_t* src, size_t bytes) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= bytes; i += 16) {
        const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), _mm_avg_epu8(d, s));
    }
#endif
    for (; i < bytes; ++i) dst[i] = static_cast<uint8_t>((dst[i] + src[i] + 1) >> 1);
}

void StreamBand(PeerFrame& f, int layer, int firstRow, int endRow) {
    const size_t offset = kRowBytes * firstRow;
    StreamRows(f.canvas + offset, f.layers[layer] + offset, kRowBytes * (endRow - firstRow));
}

// Spins until `atom` holds something other than `value`; yields now and then
// so that a loaded machine does not starve the thread being waited for.
int AwaitOther(const std::atomic<int>& atom, int value) {
    for (int i = 1;; ++i) {
        const int now = atom.load(std::memory_order_acquire);
        if (now != value) return now;
        if (i % 256 == 0) std::this_thread::yield();
    }
}

void BM_BandwidthPeer(benchmark::State& state) {
    PeerFrame& f = ThePeerFrame();
    const bool two = state.range(0) == 2;
    const int split = two ? kHeight / 2 : kHeight;
    // The helper takes the lower half of each layer once `next` names it and
    // reports it in `done`; -1 ends it.
    std::atomic<int> next{0}, done{0};
    std::thread helper;
    if (two) {
        helper = std::thread([&] {
            for (int seen = 0;;) {
                const int layer = AwaitOther(next, seen);
                if (layer < 0) return;
                StreamBand(f, (layer - 1) % kLayers, split, kHeight);
                done.store(layer, std::memory_order_release);
                seen = layer;
            }
        });
    }
    int handed = 0;
    for (auto _ : state) {
        for (int layer = 0; layer < kLayers; ++layer) {
            if (two) next.store(++handed, std::memory_order_release);
            StreamBand(f, layer, 0, split);
            if (two) AwaitOther(done, handed - 1);
        }
        benchmark::ClobberMemory();
    }
    if (two) {
        next.store(-1, std::memory_order_release);
        helper.join();
    }
    state.SetItemsProcessed(state.iterations() * kLayers * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_BandwidthPeer)->Arg(1)->Arg(2)->UseRealTime();

}  // namespace
