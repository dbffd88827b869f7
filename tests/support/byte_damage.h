// Damage in the forms real broken files take, for the fuzz drivers that run in
// every test run: flipped bytes, sizes and lengths replaced by boundary values
// (either byte order), cut files, runs inserted or removed.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

// What a format adds to the usual damage: its own boundary values (its size
// limits), and a header of this many bytes that one form of damage rewrites
// byte by byte, where the sizes and kinds are (0: no such form).
struct DamageForms {
    std::vector<uint32_t> boundaryValues;
    size_t headerBytes = 0;
};

inline std::vector<uint8_t> DamageBytes(std::vector<uint8_t> bytes, std::mt19937& rng, const DamageForms& forms = {}) {
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    static constexpr uint32_t kValues[] = {0, 1, 2, 127, 128, 255, 256, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    const size_t values = std::size(kValues) + forms.boundaryValues.size();
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % (forms.headerBytes ? 5 : 4)) {
        case 0:
            if (!bytes.empty()) bytes[pick(bytes.size())] ^= uint8_t(1 + rng() % 255);
            break;
        case 1:
            if (bytes.size() >= 4) {
                const size_t at = pick(bytes.size() - 3);
                const size_t which = rng() % values;
                const uint32_t v = which < std::size(kValues) ? kValues[which]
                                                              : forms.boundaryValues[which - std::size(kValues)];
                const int n = rng() % 2 ? 2 : 4;
                const bool big = rng() % 2;
                for (int b = 0; b < n; ++b) bytes[at + b] = uint8_t(v >> (8 * (big ? n - 1 - b : b)));
            }
            break;
        case 2:
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 3:
            if (rng() % 2 && !bytes.empty()) {
                const size_t at = pick(bytes.size());
                bytes.erase(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + 1 + pick(24))));
            } else {
                bytes.insert(bytes.begin() + long(pick(bytes.size() + 1)), 1 + pick(24), uint8_t(rng()));
            }
            break;
        default:
            if (bytes.size() >= forms.headerBytes) bytes[pick(forms.headerBytes)] = uint8_t(rng());
            break;
        }
    }
    return bytes;
}

// Damage to the bytes [from, to) alone (a header whose fields the reader
// trusts), the rest left as it was.
inline std::vector<uint8_t> DamageBytesWithin(std::vector<uint8_t> bytes, size_t from, size_t to, std::mt19937& rng) {
    if (to > bytes.size() || from > to) return DamageBytes(std::move(bytes), rng);
    const std::vector<uint8_t> part = DamageBytes({bytes.begin() + long(from), bytes.begin() + long(to)}, rng);
    bytes.erase(bytes.begin() + long(from), bytes.begin() + long(to));
    bytes.insert(bytes.begin() + long(from), part.begin(), part.end());
    return bytes;
}
