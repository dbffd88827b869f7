// The pages of an Ogg image, as the tests that damage them need them: where
// each page lies, its granule position, and a body byte flipped so that only the
// page's checksum tells it from a sound page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct OggPageSpan {
    size_t at = 0, size = 0;
    size_t headerSize = 0;  // 27 bytes and the lacing values
};

// The pages laid end to end from the first byte, as far as whole headers go.
inline std::vector<OggPageSpan> OggPagesOf(const std::vector<uint8_t>& image) {
    std::vector<OggPageSpan> pages;
    size_t at = 0;
    while (at + 27 <= image.size()) {
        const size_t segments = image[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments && at + 27 + i < image.size(); ++i) body += image[at + 27 + i];
        pages.push_back({at, 27 + segments + body, 27 + segments});
        at += 27 + segments + body;
    }
    return pages;
}

inline int64_t OggPageGranule(const std::vector<uint8_t>& image, const OggPageSpan& page) {
    int64_t granule = 0;
    for (int b = 7; b >= 0; --b) granule = granule << 8 | image[page.at + 6 + size_t(b)];
    return granule;
}

// The byte at `offset` of the page's body flipped (one bit): a page that only
// its checksum can refuse. The offset must lie inside the body.
inline std::vector<uint8_t> WithOggBodyByteFlipped(std::vector<uint8_t> image, const OggPageSpan& page,
                                                    size_t offset) {
    image[page.at + page.headerSize + offset] ^= 0x10;
    return image;
}
