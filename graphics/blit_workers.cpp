// The worker threads and the fork-join that hands them their rows.
//
// Worker 0 is the calling thread itself: it would otherwise only wait, and
// computing a share of the rows saves one hand-over per fork (with one worker,
// no thread is needed at all). Workers 1 .. count - 1 are threads. A fork
// publishes the chunks of every record at once with one wake-up for all
// threads; the caller and the threads then take chunks until none is left, and
// the caller waits only for chunks already taken. Between forks a thread spins
// briefly before it sleeps, because the forks of one frame (one per child
// layer) follow each other within microseconds and a sleeping thread takes
// tens of microseconds to wake.
#include "graphics/blit_workers.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/engine_state.h"
#include "graphics/blit_row_chunks.h"

namespace {

// Workers are left to the scheduler rather than bound to processor i: the
// system offers only a hard binding, not a preference, and a worker bound to a
// processor that another program keeps busy waits for it while others are
// free. Measured on a loaded machine, two bound workers took 1.44 times as
// long as one; left to the scheduler, 0.79.
std::thread gThreads[kMaxBlitWorkers];  // [0] stays empty: worker 0 is the caller
BlitJob gRecords[kMaxBlitWorkers];
std::atomic<int> gWorkerCount{0};
// Set by StopBlitWorkers so that threads also end without the engine's quit
// request (a test or a tool that stops them and goes on).
std::atomic<bool> gStopWorkers{false};
int32_t gInlineLimit = 16384;

// The fork in progress. The caller writes gPlan and the records only while no
// chunk is taken; a thread reads them only after taking a chunk, which keeps
// the fork open until that chunk is finished.
BlitRowChunks gPlan;
// Written by every thread, so kept on a cache line of their own, away from the
// records and the plan that the chunks read.
struct alignas(64) ForkCounters {
    std::atomic<uint64_t> claims{0};      // chunk count << 32 | next chunk to take
    std::atomic<int32_t> remaining{0};    // chunks not yet finished
    std::atomic<uint32_t> forkNumber{0};  // counts forks (and the stop); threads sleep on it
};
ForkCounters gFork;

constexpr std::chrono::microseconds kThreadSpin{50};   // before a thread sleeps between forks
constexpr std::chrono::microseconds kCallerSpin{200};  // before the caller sleeps on the last chunks

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until `atom` no longer holds `value`: spins for up to `spin`, then
// sleeps. Returns the new value.
template <class T>
T AwaitChange(std::atomic<T>& atom, T value, std::chrono::microseconds spin) {
    const auto until = std::chrono::steady_clock::now() + spin;
    for (int i = 1;; ++i) {
        const T now = atom.load(std::memory_order_acquire);
        if (now != value) return now;
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
        CpuRelax();
    }
    for (;;) {
        atom.wait(value, std::memory_order_acquire);
        const T now = atom.load(std::memory_order_acquire);
        if (now != value) return now;
    }
}

// Takes and runs chunks of the current fork until none is left.
void TakeChunks() {
    for (;;) {
        const uint64_t claim = gFork.claims.fetch_add(1, std::memory_order_acq_rel);
        const auto chunk = static_cast<uint32_t>(claim);
        if (chunk >= static_cast<uint32_t>(claim >> 32)) return;
        RunBlitJob(RowChunkJob(gRecords, gPlan, static_cast<int32_t>(chunk)));
        if (gFork.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) gFork.remaining.notify_all();
    }
}

int BlitWorkerThreadMain(uint32_t seenFork) {
    for (;;) {
        seenFork = AwaitChange(gFork.forkNumber, seenFork, kThreadSpin);
        // A thread woken while the quit request is set does no work: the
        // caller computes every chunk it finds untaken.
        if (gQuitRequested.load() || gStopWorkers.load()) return 0;
        TakeChunks();
    }
}

}  // namespace

void RunBlitJob(const BlitJob& job) {
    switch (job.type) {
        case kBlitNearestScale: RunNearestScaleJob(job); break;
        case kBlitBilinearScale: RunBilinearScaleJob(job); break;
        case kBlitShrink: RunShrinkJob(job); break;
        case kBlitBlendOpaque: RunBlendJobOpaque(job); break;
        case kBlitBlendMask: RunBlendJobMask(job); break;
        case kBlitBlendSrcAlpha: RunBlendJobSrcAlpha(job); break;
        case kBlitBlendMaskSrcAlpha: RunBlendJobMaskSrcAlpha(job); break;
        default: break;
    }
}

bool StartBlitWorkers(int count) {
    if (gWorkerCount.load() > 0) StopBlitWorkers();
    count = count < 1 ? 1 : (count > kMaxBlitWorkers ? kMaxBlitWorkers : count);
    for (int i = 0; i < kMaxBlitWorkers; ++i) {
        gRecords[i] = BlitJob{};
        gRecords[i].workerIndex = i;
    }
    const uint32_t fork = gFork.forkNumber.load();
    int started = 1;  // worker 0, the calling thread
    for (int i = 1; i < count; ++i) {
        try {
            gThreads[i] = std::thread(BlitWorkerThreadMain, fork);
        } catch (...) {
            break;
        }
        ++started;
    }
    gWorkerCount.store(started);
    return started == count;
}

void StopBlitWorkers() {
    gStopWorkers.store(true);
    gFork.forkNumber.fetch_add(1, std::memory_order_release);
    gFork.forkNumber.notify_all();
    for (std::thread& thread : gThreads)
        if (thread.joinable()) thread.join();
    gFork.claims.store(0);
    gFork.remaining.store(0);
    gWorkerCount.store(0);
    gStopWorkers.store(false);
}

int BlitWorkerCount() { return gWorkerCount.load(); }

int BlitBandCount() {
    const int n = gWorkerCount.load();
    return n < 1 ? 1 : n;
}

BlitJob& BlitJobRecord(int worker) {
    BlitJob& job = gRecords[worker];
    job.workerIndex = worker;
    return job;
}

void SetBlitInlineLimit(int32_t pixels) { gInlineLimit = pixels; }

void RunBlitJobs() {
    const int count = BlitBandCount();
    int64_t pixels = 0;
    for (int i = 0; i < count; ++i) pixels += BlitJobPixels(gRecords[i]);
    if (count > 1 && pixels >= gInlineLimit) {
        // A chunk of at least a quarter of the inline limit: taking one costs a
        // shared counter, far less than a wake-up, so chunks may be smaller
        // than a fork worth waking for. A limit of 0 lets every row be a chunk.
        PlanRowChunks(gRecords, count, count, gInlineLimit / 4, &gPlan);
        const int32_t chunks = RowChunkCount(gPlan);
        if (chunks > 1) {
            gFork.remaining.store(chunks, std::memory_order_relaxed);
            gFork.claims.store(uint64_t{static_cast<uint32_t>(chunks)} << 32, std::memory_order_release);
            gFork.forkNumber.fetch_add(1, std::memory_order_release);
            gFork.forkNumber.notify_all();
            TakeChunks();
            for (int32_t left = gFork.remaining.load(std::memory_order_acquire); left != 0;)
                left = AwaitChange(gFork.remaining, left, kCallerSpin);
            return;
        }
    }
    // One worker, a fork too small to be worth a wake-up, or a single chunk:
    // the records one after another, here.
    for (int i = 0; i < count; ++i) RunBlitJob(gRecords[i]);
}

void SplitRowBand(int32_t first, int32_t end, int bands, int band, int32_t* bandFirst,
                  int32_t* bandEnd) {
    const int64_t rows = end > first ? int64_t{end} - first : 0;
    if (bands < 1) bands = 1;
    *bandFirst = static_cast<int32_t>(first + rows * band / bands);
    *bandEnd = static_cast<int32_t>(first + rows * (band + 1) / bands);
}
