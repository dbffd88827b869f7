// Memory for pixels starts on a 64-byte boundary. The widest vector rows load
// and store 64 bytes at a time: from a block that starts elsewhere (the heap
// gives 16-byte alignment) every one of them spans two cache lines, which
// roughly halves the speed of a row over a frame. Blocks come from
// std::aligned_alloc and go back through std::free, its matching release.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

inline constexpr size_t kPixelAlignment = 64;

// `bytes` rounded up to whole 64-byte lines (as aligned_alloc asks), at least
// one line; 0 when the rounding would wrap.
inline size_t AlignedBlockSize(size_t bytes) {
    if (bytes > SIZE_MAX - (kPixelAlignment - 1)) return 0;
    const size_t rounded = (bytes + kPixelAlignment - 1) & ~(kPixelAlignment - 1);
    return rounded ? rounded : kPixelAlignment;
}

// An uninitialised block of at least `bytes` on a 64-byte boundary, or null.
// Release it with std::free.
inline void* AllocAlignedBlock(size_t bytes) {
    const size_t size = AlignedBlockSize(bytes);
    return size ? std::aligned_alloc(kPixelAlignment, size) : nullptr;
}

// An owned block from AllocAlignedBlock and the bytes it holds, for pixels
// handed from one thread to another: a move passes the block on, so a picture
// changes owner without a copy. Its bytes start uninitialised.
class AlignedBlock {
public:
    AlignedBlock() = default;
    // A block of `bytes` bytes; empty when none can be had.
    explicit AlignedBlock(size_t bytes) : data_(static_cast<uint8_t*>(AllocAlignedBlock(bytes))) {
        bytes_ = data_ ? bytes : 0;
    }
    AlignedBlock(AlignedBlock&& other) noexcept
        : data_(std::move(other.data_)), bytes_(std::exchange(other.bytes_, 0)) {}
    AlignedBlock& operator=(AlignedBlock&& other) noexcept {
        data_ = std::move(other.data_);
        bytes_ = std::exchange(other.bytes_, 0);
        return *this;
    }
    uint8_t* data() const { return data_.get(); }
    size_t size() const { return bytes_; }
    bool empty() const { return !data_; }
    friend void swap(AlignedBlock& a, AlignedBlock& b) noexcept {
        a.data_.swap(b.data_);
        std::swap(a.bytes_, b.bytes_);
    }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data_;
    size_t bytes_ = 0;
};

// std::vector's allocator for buffers the pixel rows work on.
template <class T>
struct AlignedAllocator {
    using value_type = T;
    AlignedAllocator() = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        void* block = AllocAlignedBlock(n * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const AlignedAllocator<U>&) const {
        return true;
    }
};
