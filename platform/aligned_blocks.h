// Memory for pixels starts on a 64-byte boundary. The widest vector rows load
// and store 64 bytes at a time: from a block that starts elsewhere (the heap
// gives 16-byte alignment) every one of them spans two cache lines, which
// roughly halves the speed of a row over a frame. Blocks come from
// std::aligned_alloc and go back through std::free, its matching release.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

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
