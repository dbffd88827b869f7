// A byte buffer that starts out zeroed without writing its bytes. Large blocks
// come from calloc, which hands out fresh pages the kernel has already zeroed,
// so a buffer the game never draws into (the scale buffer of a game shown one
// to one, say) costs neither the writes nor the page faults of a fill.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

class ZeroedBytes {
public:
    // Replaces the contents with `bytes` zero bytes. False when there is no
    // memory for them: the buffer is then left as it was.
    bool Allocate(size_t bytes) {
        void* block = std::calloc(bytes ? bytes : 1, 1);
        if (!block) return false;
        block_.reset(static_cast<uint8_t*>(block));
        size_ = bytes;
        return true;
    }
    uint8_t* data() { return block_.get(); }
    const uint8_t* data() const { return block_.get(); }
    size_t size() const { return size_; }
    // Gives the memory back at once.
    void clear() {
        block_.reset();
        size_ = 0;
    }
    void shrink_to_fit() {}

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> block_;
    size_t size_ = 0;
};
