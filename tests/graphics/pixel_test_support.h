// Helpers shared by the graphics tests: deterministic random bytes and 16-byte
// aligned buffers, so a test chooses the alignment of its runs itself.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

struct AlignedBytes {
    explicit AlignedBytes(size_t n, uint8_t fill = 0)
        : size(n), data(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64 + 64))) {
        std::memset(data.get(), fill, (n + 63) / 64 * 64 + 64);
    }
    uint8_t* get() const { return data.get(); }
    size_t size;
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data;
};

inline void FillRandom(uint8_t* p, size_t n, std::mt19937& rng) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng());
}

// Random bytes where a quarter of the alpha bytes are 0 or 255, the values whose
// handling differs most between forms.
inline void FillRandomPixels(uint8_t* p, size_t n, std::mt19937& rng) {
    FillRandom(p, n, rng);
    for (size_t i = 3; i < n; i += 4) {
        const unsigned r = rng() & 7;
        if (r == 0) p[i] = 0;
        if (r == 1) p[i] = 255;
    }
}

// A w x h image of random 32-bit pixels, the same for the same seed.
inline std::vector<uint32_t> RandomImage(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> image(static_cast<size_t>(w) * h);
    for (uint32_t& p : image) p = rng();
    return image;
}

// Pixel k holds the pair (k >> 8, k & 255) in one colour byte and other pairs
// in the others; `turn` moves the source alphas so each pair meets several.
inline void FillPairs(std::vector<uint8_t>& src, std::vector<uint8_t>& dst, int pixels, int turn) {
    for (int k = 0; k < pixels; ++k) {
        const int s = (k >> 8) & 255, d = k & 255;
        const uint8_t sp[4] = {uint8_t(s), uint8_t(d), uint8_t(s ^ 0x80), uint8_t(k * 7 + turn * 61)};
        const uint8_t dp[4] = {uint8_t(d), uint8_t(s), uint8_t(d ^ 0x21), uint8_t(k * 13 + turn)};
        std::memcpy(&src[4 * k], sp, 4);
        std::memcpy(&dst[4 * k], dp, 4);
    }
}
