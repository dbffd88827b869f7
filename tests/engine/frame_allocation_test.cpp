// The frame path allocates nothing once it is warm: composing a layer tree
// with blend modes and a mask, presenting it and running the script that moves
// it take no heap memory per frame. This test program counts every operator new
// and, outside the address-sanitizer build (whose runtime owns malloc), every
// malloc, calloc and realloc while a measurement is on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/engine_windows.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"
#include "graphics/presentation.h"
#include "harness/image_files.h"
#include "platform/window_system.h"
#include "tests/support/engine_session.h"

namespace {
std::atomic<bool> gCountingAllocations{false};
std::atomic<uint64_t> gAllocationCount{0};

void CountAllocation() {
    if (gCountingAllocations.load(std::memory_order_relaxed)) gAllocationCount.fetch_add(1);
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define QORVEL_COUNTS_MALLOC 0
#else
#define QORVEL_COUNTS_MALLOC 1
// C's allocator, counted: the replacements hand every call on to the C
// library's own functions, so the heap and free stay the library's.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* malloc(std::size_t size) {
    CountAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    CountAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    CountAllocation();
    return __libc_realloc(p, size);
}
}
#endif

namespace {
void* CountedAllocation(std::size_t size, std::size_t alignment) {
    if (size == 0) size = 1;
    if (alignment > alignof(std::max_align_t)) {
        CountAllocation();
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    if (!QORVEL_COUNTS_MALLOC) CountAllocation();  // else malloc counts it
    return std::malloc(size);
}
}  // namespace

// Every form is replaced, so no allocation bypasses the count and every
// release goes to the allocator that made the block (a sanitizer runtime
// would otherwise supply the forms left out).
void* operator new(std::size_t size) {
    if (void* p = CountedAllocation(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = CountedAllocation(size, static_cast<std::size_t>(alignment))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return CountedAllocation(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return CountedAllocation(size, static_cast<std::size_t>(alignment));
}
// The replacement pairs operator new with malloc, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Counts the allocations made (by any thread, the blit workers included)
// while `work` runs.
template <typename Work>
uint64_t CountAllocations(Work&& work) {
    gAllocationCount = 0;
    gCountingAllocations = true;
    work();
    gCountingAllocations = false;
    return gAllocationCount.load();
}

// A screen-sized picture under a moving child with a blend mode, a masked
// child and a folder with children of its own, so each frame composes a large
// dirty area through the blend, mask and nested-folder paths and the worker
// threads.
const char* const kAllocationGame = R"(config width=320 height=240 shown=1 title="alloc" sound=0
:SYSTEM_START
SetLayer path="bg" order=1 file="big"
SetLayer path="glow" order=2 file="small" x=10 y=10 blend=1
SetLayer path="soft" order=3 file="small" x=100 y=40 blend=15 opacity=180
SetLayer path="wipe" order=4 file="small" visible=0
SetLayer path="veil" order=5 file="small" x=30 y=120 mask="wipe" progress=100 vague=32
SetLayer path="box/" order=6 width=120 height=90 x=150 y=100
SetLayer path="box/in" order=1 file="small" blend=3
:move
SetLayer path="glow" x+=3 y+=1
SetLayer path="veil" progress+=5
SetLayer path="box/" x-=2
Wait frames=1
JumpToLabel label="move"
)";

void WriteImages(EngineSession& session) {
    auto picture = [](int w, int h) {
        std::vector<ByteVec> rows;
        for (int y = 0; y < h; ++y) {
            ByteVec row;
            for (int x = 0; x < w; ++x) {
                row.push_back(static_cast<uint8_t>(x * 3));
                row.push_back(static_cast<uint8_t>(y * 5));
                row.push_back(static_cast<uint8_t>(x ^ y));
            }
            rows.push_back(row);
        }
        return MakeBmp(w, h, 24, rows);
    };
    session.Game().Write("big.bmp", picture(320, 240));
    session.Game().Write("small.bmp", picture(120, 90));
}

TEST(FrameAllocations, AWarmFrameComposesAndPresentsWithoutAllocating) {
    // The counter sees an allocation (no sanitizer runtime or library took the
    // replacement's place).
    ASSERT_GE(CountAllocations([] {
                  std::string* volatile text = new std::string(64, 'x');
                  delete text;
              }),
              1u);
#if QORVEL_COUNTS_MALLOC
    ASSERT_EQ(CountAllocations([] {
                  void* volatile block = std::malloc(100);
                  std::free(block);
              }),
              1u);
#endif

    EngineSession session(kAllocationGame, "frame-alloc");
    WriteImages(session);
    ASSERT_EQ(session.Start(), 0);
    ASSERT_NE(gWindows[0], nullptr);
    // Warm-up: the images load and the buffers grow to size, which the count
    // must see.
    const uint64_t warmUp = CountAllocations([&] { EXPECT_EQ(session.RunFrames(2), 2); });
    EXPECT_GT(warmUp, 0u);
    std::printf("allocations: %llu in the two warm-up frames\n", static_cast<unsigned long long>(warmUp));
    PresentedFrame before;
    ASSERT_TRUE(GetPresentedFrame(gWindows[0]->window, &before));

    // Whole frames: the script moves the layers, the tree is composed and the
    // frame presented.
    const uint64_t frames = CountAllocations([&] { EXPECT_EQ(session.RunFrames(5), 5); });
    PresentedFrame after;
    ASSERT_TRUE(GetPresentedFrame(gWindows[0]->window, &after));
    EXPECT_EQ(after.presentCount, before.presentCount + 5) << "every measured frame must present";
    EXPECT_EQ(frames, 0u) << "allocations in 5 warm frames";

    // The compose and present steps alone, over the whole screen.
    LayerImage* screen = LayerImageOf(gWindows[0]->screenLayer);
    ASSERT_NE(screen, nullptr);
    const uint64_t composed = CountAllocations([&] {
        for (int i = 0; i < 5; ++i) {
            screen->dirtyRect = {0, 0, screen->width - 1, screen->height - 1};
            screen->dirtyFlag = 1;
            EXPECT_EQ(ComposeLayerTree(gWindows[0]->screenLayer, 0, 0), 0);
            PresentLayerToWindow(gWindows[0], screen);
        }
    });
    EXPECT_EQ(composed, 0u) << "allocations in 5 whole-screen compositions and presentations";
}

}  // namespace

// The switch is this file's alone: test files batched after it into one
// compiler run must not see it.
#undef QORVEL_COUNTS_MALLOC
