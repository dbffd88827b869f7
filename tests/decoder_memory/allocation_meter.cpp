/*
 * Keeps a running count of heap bytes in use and the highest count reached. Either the sanitizer's
 * malloc and free hooks feed it, or replacement malloc-family functions that pass on to glibc's
 * own allocator do. Each allocation adds the block's usable or allocated size and each release
 * subtracts it, so the totals can exceed the sizes requested. StartAllocationMeter zeroes both
 * counters, and PeakAllocatedBytes then reports the highest count since.
 */
#include "tests/decoder_memory/allocation_meter.h"

#include <atomic>

namespace {

std::atomic<int64_t> gBytesInUse{0};
std::atomic<int64_t> gPeakBytes{0};

void AddBytes(int64_t bytes) {
    const int64_t now = gBytesInUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = gPeakBytes.load(std::memory_order_relaxed);
    // Retries until the stored peak is at least now; a failed compare_exchange reloads peak, so
    // the loop also ends once another thread stores a higher value.
    while (now > peak && !gPeakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (declared here: not every compiler
// ships the sanitizer's headers).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace {

void CountAllocation(const volatile void*, size_t size) { AddBytes(static_cast<int64_t>(size)); }
void CountRelease(const volatile void* pointer) {
    AddBytes(-static_cast<int64_t>(__sanitizer_get_allocated_size(pointer)));
}

struct HookInstaller {
    HookInstaller() { __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease); }
};
const HookInstaller gInstaller;

}  // namespace

#else
#include <malloc.h>

#include <cerrno>
#include <cstring>

// glibc lets a program replace its malloc family; these count and pass on to
// glibc's own allocator, so blocks from either side may be freed by the other.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

static void* Counted(void* pointer) {
    if (pointer) AddBytes(static_cast<int64_t>(malloc_usable_size(pointer)));
    return pointer;
}

void* malloc(size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return Counted(__libc_calloc(count, size)); }
void* memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* pointer = __libc_memalign(alignment, size);
    // On failure *out is left untouched; a zero size with a null result still reports success.
    if (!pointer && size) return ENOMEM;
    *out = Counted(pointer);
    return 0;
}
void free(void* pointer) {
    if (pointer) AddBytes(-static_cast<int64_t>(malloc_usable_size(pointer)));
    __libc_free(pointer);
}
void* realloc(void* pointer, size_t size) {
    const int64_t before = pointer ? static_cast<int64_t>(malloc_usable_size(pointer)) : 0;
    void* moved = __libc_realloc(pointer, size);
    // When realloc fails, the old block stays allocated and stays counted; it is uncounted only
    // when realloc moved or freed it, and size 0 counts as freed.
    if (moved || size == 0) AddBytes(-before);
    return Counted(moved);
}
}
#endif

void StartAllocationMeter() {
    // Bytes in use restart at zero, so freeing blocks from before the start can drive it negative,
    // and the peak measures growth above this point.
    gBytesInUse.store(0, std::memory_order_relaxed);
    gPeakBytes.store(0, std::memory_order_relaxed);
}

int64_t PeakAllocatedBytes() { return gPeakBytes.load(std::memory_order_relaxed); }
