#include "media/ogg_image_check.h"

#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kNotUsable = -1030;
constexpr int kChained = -1045;
constexpr size_t kPageHeaderSize = 27;

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int64_t ReadLe64(const uint8_t* p) {
    return static_cast<int64_t>(uint64_t(ReadLe32(p)) | uint64_t(ReadLe32(p + 4)) << 32);
}

// libogg's own checksum of the page, computed on a copy of its header.
bool ChecksumMatches(const uint8_t* header, size_t headerSize, const uint8_t* body, size_t bodySize) {
    uint8_t copy[kPageHeaderSize + 255];
    std::memcpy(copy, header, headerSize);
    ogg_page page{copy, static_cast<long>(headerSize), const_cast<uint8_t*>(body), static_cast<long>(bodySize)};
    ogg_page_checksum_set(&page);
    return std::memcmp(copy + 22, header + 22, 4) == 0;
}

// Vorbis packs its fields from the least significant bit of each byte on.
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // The next `count` (at most 32) bits; false once the packet has ended.
    bool Read(int count, uint32_t* value) {
        uint64_t v = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            if (bit_ / 8 >= bytes_.size()) return false;
            v |= uint64_t((bytes_[bit_ / 8] >> (bit_ % 8)) & 1) << i;
        }
        *value = static_cast<uint32_t>(v);
        return true;
    }
    bool Skip(uint64_t count) {
        bit_ += count;
        return bit_ <= uint64_t{bytes_.size()} * 8;
    }

private:
    const std::vector<uint8_t>& bytes_;
    uint64_t bit_ = 0;
};

int BitsToHold(uint32_t value) {
    int bits = 0;
    for (; value; value >>= 1) ++bits;
    return bits;
}

// The number of lookup values of a type 1 codebook: the largest r with
// r^dimensions <= entries.
uint64_t LatticeValues(uint32_t entries, uint32_t dimensions) {
    auto fits = [&](uint64_t r) {
        uint64_t power = 1;
        for (uint32_t d = 0; d < dimensions && power <= entries; ++d) power *= r;
        return power <= entries;
    };
    uint64_t r = static_cast<uint64_t>(std::pow(static_cast<double>(entries), 1.0 / dimensions));
    while (r > 0 && !fits(r)) --r;
    while (fits(r + 1)) ++r;
    return r;
}

// The code lengths of one codebook as Huffman code: complete (every bit
// pattern leads to an entry), or a single used entry of no bits.
class CodeLengths {
public:
    bool Add(uint32_t length) {
        if (length < 1 || length > 32) return false;
        space_ += uint64_t{1} << (32 - length);
        ++used_;
        return true;
    }
    bool Complete() const { return used_ == 1 || space_ == uint64_t{1} << 32; }

private:
    uint64_t space_ = 0;
    uint64_t used_ = 0;
};

// Walks the codebooks at the start of the setup header. False when a codebook
// is not a complete code or the packet does not hold it. The library refuses
// such a codebook when it first sets up its decoder, but leaves it zeroed
// behind for the next set-up (after a seek), which then decodes with it and
// divides by its dimensions of 0.
bool CodebooksAreComplete(const std::vector<uint8_t>& setup) {
    BitReader bits(setup);
    if (!bits.Skip(7 * 8)) return false;  // packet type and "vorbis"
    uint32_t count;
    if (!bits.Read(8, &count)) return false;
    for (uint32_t book = 0; book <= count; ++book) {
        uint32_t sync, dimensions, entries, ordered;
        if (!bits.Read(24, &sync) || sync != 0x564342 || !bits.Read(16, &dimensions) || !bits.Read(24, &entries) ||
            !bits.Read(1, &ordered) || dimensions == 0)
            return false;
        CodeLengths code;
        if (ordered) {
            uint32_t length;
            if (!bits.Read(5, &length)) return false;
            ++length;
            for (uint32_t done = 0; done < entries; ++length) {
                uint32_t number;
                if (!bits.Read(BitsToHold(entries - done), &number) || number > entries - done) return false;
                for (uint32_t k = 0; k < number; ++k)
                    if (!code.Add(length)) return false;
                done += number;
            }
        } else {
            uint32_t sparse;
            if (!bits.Read(1, &sparse)) return false;
            for (uint32_t e = 0; e < entries; ++e) {
                uint32_t used = 1, length;
                if (sparse && !bits.Read(1, &used)) return false;
                if (used && (!bits.Read(5, &length) || !code.Add(length + 1))) return false;
            }
        }
        if (!code.Complete()) return false;
        uint32_t lookup;
        if (!bits.Read(4, &lookup) || lookup > 2) return false;
        if (lookup == 0) continue;
        uint32_t minimum, delta, valueBits, sequence;
        if (!bits.Read(32, &minimum) || !bits.Read(32, &delta) || !bits.Read(4, &valueBits) || !bits.Read(1, &sequence))
            return false;
        const uint64_t values = lookup == 1 ? LatticeValues(entries, dimensions) : uint64_t{entries} * dimensions;
        if (!bits.Skip(values * (valueBits + 1))) return false;
    }
    return true;
}

// The first three packets of the stream, put together from the lacing values
// of the pages given.
class HeaderPackets {
public:
    void Add(const uint8_t* lacing, size_t segments, const uint8_t* body) {
        for (size_t i = 0; i < segments && packets_.size() < 3; ++i) {
            current_.insert(current_.end(), body, body + lacing[i]);
            body += lacing[i];
            if (lacing[i] < 255) {
                packets_.push_back(std::move(current_));
                current_.clear();
            }
        }
    }
    size_t Count() const { return packets_.size(); }
    bool Valid() const {
        static const uint8_t kTypes[3] = {1, 3, 5};
        for (size_t k = 0; k < 3; ++k)
            if (packets_[k].size() < 7 || packets_[k][0] != kTypes[k] || std::memcmp(&packets_[k][1], "vorbis", 6) != 0)
                return false;
        return packets_[0].size() >= 30 && CodebooksAreComplete(packets_[2]);
    }

private:
    std::vector<std::vector<uint8_t>> packets_;
    std::vector<uint8_t> current_;
};

bool FindsPage(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i + 4 <= size; ++i)
        if (std::memcmp(bytes + i, "OggS", 4) == 0) return true;
    return false;
}

// The header and body sizes of the page at `page`; false when the page does not
// lie wholly in the `left` bytes.
bool WholePage(const uint8_t* page, size_t left, size_t* headerSize, size_t* bodySize) {
    if (left < kPageHeaderSize || left < kPageHeaderSize + page[26]) return false;
    const size_t segments = page[26];
    *headerSize = kPageHeaderSize + segments;
    *bodySize = 0;
    for (size_t i = 0; i < segments; ++i) *bodySize += page[kPageHeaderSize + i];
    return left - *headerSize >= *bodySize;
}

// True when a whole page under its checksum begins another stream somewhere in
// the bytes: a chained file stays one, whatever damage lies before its second
// stream.
bool FindsChainedStream(const uint8_t* bytes, size_t size, uint32_t serial) {
    for (size_t i = 0; i + kPageHeaderSize <= size; ++i) {
        const uint8_t* page = bytes + i;
        size_t headerSize, bodySize;
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0 || (page[5] & 2) == 0 || ReadLe32(page + 14) == serial ||
            !WholePage(page, size - i, &headerSize, &bodySize))
            continue;
        if (ChecksumMatches(page, headerSize, page + headerSize, bodySize)) return true;
    }
    return false;
}

}  // namespace

int CheckOggImage(const uint8_t* image, size_t size, size_t* usableSize, bool* endsInHole) {
    *usableSize = 0;
    *endsInHole = false;
    size_t at = 0;
    uint32_t serial = 0, nextPage = 0;
    int64_t lastGranule = -1;
    bool ended = false;  // the last whole page was the stream's last
    HeaderPackets headers;
    while (at < size) {
        const uint8_t* page = image + at;
        const size_t left = size - at;
        if (left < kPageHeaderSize || left < kPageHeaderSize + page[26]) break;  // cut short
        size_t headerSize = 0, bodySize = 0;
        bool damaged = false;
        if (std::memcmp(page, "OggS", 4) != 0) {
            // Bytes after the last page (padding, a tag) are left out like a
            // cut page; bytes with a page after them are a hole.
            if (!FindsPage(page, left)) break;
            damaged = true;
        } else if (page[4] != 0 || (page[5] & ~7u) != 0) {
            damaged = true;
        } else if (!WholePage(page, left, &headerSize, &bodySize)) {
            break;  // cut short
        } else if (!ChecksumMatches(page, headerSize, page + headerSize, bodySize)) {
            damaged = true;
        } else {
            const bool begins = (page[5] & 2) != 0;
            const uint32_t pageSerial = ReadLe32(page + 14);
            const int64_t granule = ReadLe64(page + 6);
            if (at == 0) {
                if (!begins) return kNotUsable;
                serial = pageSerial;
            } else if (begins && pageSerial != serial) {
                return kChained;
            }
            damaged = (at != 0 && begins) || pageSerial != serial || ReadLe32(page + 18) != nextPage ||
                      (granule != -1 && granule < lastGranule);
        }
        if (damaged) {
            // Damage in the header packets fails the open, and so does damage
            // after the stream's last page, where the open looks for chained
            // streams. Damage among the sound pages is only met by decoding:
            // the pages before it play, and their end is a hole.
            if (headers.Count() < 3 || ended) return kNotUsable;
            if (FindsChainedStream(page, left, serial)) return kChained;
            *endsInHole = true;
            break;
        }
        ++nextPage;
        const int64_t granule = ReadLe64(page + 6);
        if (granule != -1) lastGranule = granule;
        if (headers.Count() < 3) headers.Add(page + kPageHeaderSize, page[26], page + headerSize);
        ended = (page[5] & 4) != 0;
        at += headerSize + bodySize;
        *usableSize = at;
    }
    if (headers.Count() < 3 || !headers.Valid()) return kNotUsable;
    return 0;
}
