// A byte buffer that starts out zeroed without writing its bytes. Large blocks
// come from calloc, which hands out fresh pages the kernel has already zeroed,
// so a buffer the game never draws into (the scale buffer of a game shown one
// to one, say) costs neither the writes nor the page faults of a fill. calloc
// has no aligned form, so the block is one line longer and the bytes start at
// its first 64-byte boundary, where the pixel rows run at full speed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/aligned_blocks.h"

class ZeroedBytes {
public:
    // Replaces the contents with `bytes` zero bytes. False when there is no
    // memory for them: the buffer is then left as it was.
    bool Allocate(size_t bytes) {
        if (bytes > SIZE_MAX - kPixelAlignment) return false;
        void* block = std::calloc(bytes + kPixelAlignment, 1);
        if (!block) return false;
        block_.reset(static_cast<uint8_t*>(block));
        const auto address = reinterpret_cast<uintptr_t>(block);
        start_ = static_cast<uint8_t*>(block) + ((kPixelAlignment - address % kPixelAlignment) % kPixelAlignment);
        size_ = bytes;
        return true;
    }
    uint8_t* data() { return start_; }
    const uint8_t* data() const { return start_; }
    size_t size() const { return size_; }
    // Gives the memory back at once.
    void clear() {
        block_.reset();
        start_ = nullptr;
        size_ = 0;
    }
    void shrink_to_fit() {}

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> block_;
    uint8_t* start_ = nullptr;  // the first 64-byte boundary in block_
    size_t size_ = 0;
};
