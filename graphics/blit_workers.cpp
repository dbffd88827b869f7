// The worker threads and the fork-join that hands them their jobs.
#include "graphics/blit_workers.h"

#include <atomic>
#include <thread>

#include "core/engine_state.h"
#include "platform/sync.h"

namespace {

struct BlitWorker {
    // Start and acknowledge begin clear, done begins set.
    AutoResetEvent start{false};
    AutoResetEvent acknowledge{false};
    AutoResetEvent done{true};
    std::thread thread;
    std::atomic<bool> running{false};
    BlitJob job;
};

BlitWorker gWorkers[kMaxBlitWorkers];
std::atomic<int> gWorkerCount{0};
// Set by StopBlitWorkers so that workers also end without the engine's quit
// request (a test or a tool that stops them and goes on).
std::atomic<bool> gStopWorkers{false};
int32_t gInlineLimit = 16384;

// Destination pixels a record writes.
int64_t JobPixels(const BlitJob& job) {
    switch (job.type) {
        case kBlitNearestScale:
        case kBlitShrink: return int64_t{job.rowEnd - job.rowStart} * job.destinationWidth;
        case kBlitBilinearScale: return int64_t{job.rowEnd - job.rowStart} * (job.destinationWidth / 100);
        case kBlitBlendOpaque:
        case kBlitBlendMask:
        case kBlitBlendSrcAlpha:
        case kBlitBlendMaskSrcAlpha: return int64_t{job.y1 - job.y0} * job.width;
        default: return 0;
    }
}

int BlitWorkerThreadMain(BlitWorker* worker) {
    // Worker i would prefer processor i, but the system offers only a hard
    // binding, not a preference: a worker bound to a processor that another
    // program keeps busy waits for it while others are free, and the frame
    // waits for the slowest band. Measured on a loaded machine, two bound
    // workers took 1.44 times as long as one; left to the scheduler, 0.79. So
    // the workers are left to the scheduler, which spreads them by itself.
    for (;;) {
        worker->start.Wait();
        worker->done.Reset();
        worker->acknowledge.Set();  // the record is taken; the caller goes on
        if (gQuitRequested.load() || gStopWorkers.load()) {
            worker->running.store(false);
            worker->done.Set();
            return 0;
        }
        RunBlitJob(worker->job);
        worker->done.Set();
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
    int started = 0;
    for (int i = 0; i < count; ++i) {
        BlitWorker& w = gWorkers[i];
        w.start.Reset();
        w.acknowledge.Reset();
        w.done.Set();
        w.job = BlitJob{};
        w.job.workerIndex = i;
        w.running.store(true);
        try {
            w.thread = std::thread(BlitWorkerThreadMain, &w);
        } catch (...) {
            w.running.store(false);
            break;
        }
        ++started;
    }
    gWorkerCount.store(started);
    return started == count;
}

void StopBlitWorkers() {
    const int count = gWorkerCount.load();
    gStopWorkers.store(true);
    for (int i = 0; i < count; ++i) gWorkers[i].start.Set();
    for (int i = 0; i < count; ++i) {
        BlitWorker& w = gWorkers[i];
        if (w.thread.joinable()) w.thread.join();
        w.running.store(false);
        w.start.Reset();
        w.acknowledge.Reset();
        w.done.Set();
    }
    gWorkerCount.store(0);
    gStopWorkers.store(false);
}

int BlitWorkerCount() { return gWorkerCount.load(); }

int BlitBandCount() {
    const int n = gWorkerCount.load();
    return n < 1 ? 1 : n;
}

BlitJob& BlitJobRecord(int worker) {
    BlitJob& job = gWorkers[worker].job;
    job.workerIndex = worker;
    return job;
}

void SetBlitInlineLimit(int32_t pixels) { gInlineLimit = pixels; }

void RunBlitJobs() {
    const int count = gWorkerCount.load();
    if (count == 0) {
        // No threads (before the start-up, in tools and tests): one band, here.
        RunBlitJob(gWorkers[0].job);
        return;
    }
    int64_t pixels = 0;
    for (int i = 0; i < count; ++i) pixels += JobPixels(gWorkers[i].job);
    if (pixels < gInlineLimit) {
        for (int i = 0; i < count; ++i) RunBlitJob(gWorkers[i].job);
        return;
    }
    // Every record is filled before the fork, so all workers are started at once
    // and their acknowledgements collected after: waiting for each before
    // starting the next would add one wake-up delay per worker to the fork.
    // Band 0 is computed on the calling thread, which would otherwise only wait:
    // with one worker that saves the hand-over and the wake-up (measured slower
    // than no worker at all), with two it puts the caller's core to work.
    bool handedOut[kMaxBlitWorkers] = {};
    for (int i = 1; i < count; ++i) {
        BlitWorker& w = gWorkers[i];
        if (w.running.load()) {
            w.start.Set();
            handedOut[i] = true;
        }
    }
    RunBlitJob(gWorkers[0].job);
    for (int i = 1; i < count; ++i) {
        if (handedOut[i]) {
            gWorkers[i].acknowledge.Wait();
        } else {
            // A worker that ended on the quit request: its band is computed here
            // rather than waiting for a thread that will never answer.
            RunBlitJob(gWorkers[i].job);
        }
    }
    for (int i = 1; i < count; ++i)
        if (handedOut[i]) gWorkers[i].done.Wait();
}

void SplitRowBand(int32_t first, int32_t end, int bands, int band, int32_t* bandFirst,
                  int32_t* bandEnd) {
    const int64_t rows = end > first ? int64_t{end} - first : 0;
    if (bands < 1) bands = 1;
    *bandFirst = static_cast<int32_t>(first + rows * band / bands);
    *bandEnd = static_cast<int32_t>(first + rows * (band + 1) / bands);
}
