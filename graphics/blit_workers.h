// The blit workers: the threads that compute the rows of composition and
// scaling. The frame thread fills one job record per worker (a band of rows
// each), then forks: the bands are cut into chunks of rows, one wake-up starts
// every worker thread, and the frame thread and the threads take chunks until
// none is left; the fork returns when every chunk is done. Worker 0 is the
// frame thread itself, so one worker needs no thread at all.
//
// The bytes never depend on the number of workers or the split of the rows:
// every row is computed by the same routine whichever thread takes it.
#pragma once
#include <cstdint>

enum BlitJobType : int32_t {
    kBlitNearestScale = 11,
    kBlitBilinearScale = 21,
    kBlitShrink = 41,
    kBlitBlendOpaque = 101,        // blend kind 0
    kBlitBlendMask = 102,          // blend kind 2
    kBlitBlendSrcAlpha = 103,      // blend kind 1
    kBlitBlendMaskSrcAlpha = 104,  // blend kind 3
};

// The pixels of a layer as a blend job reads them: rows of `width` pixels.
struct BlitLayerPixels {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
};

// One worker's job. Scale jobs use the first block, blend jobs the second; y0
// and y1 are the band of rows of both kinds.
struct BlitJob {
    int32_t workerIndex = 0;
    int32_t type = 0;  // BlitJobType; any other value runs nothing

    // Scale jobs.
    int32_t rowStart = 0, rowEnd = 0;        // destination rows of the band
    int32_t columnStart = 0, columnEnd = 0;  // valid destination columns
    int32_t x0 = 0, y0 = 0;                  // source rectangle (1/100 pixel for bilinear)
    int32_t x1 = 0, y1 = 0;
    int32_t sourceWidth = 0, sourceHeight = 0;            // pixels; the width is the pitch
    int32_t destinationWidth = 0, destinationHeight = 0;  // pixels (1/100 pixel for bilinear)
    uint32_t* destinationPixels = nullptr;
    const uint32_t* sourcePixels = nullptr;

    // Blend jobs: rows y0 .. y1 - 1 of the clipped part of a child.
    int32_t width = 0;                          // pixels per row of the clipped part
    int32_t sourceX = 0, sourceY = 0;           // its top-left in the child
    int32_t destinationX = 0, destinationY = 0; // its top-left in the parent's canvas
    BlitLayerPixels destination, source, mask;  // canvas, child, mask layer (102, 104)
    int32_t opacity = 256;                      // the child's opacity 0..256
    int32_t blendMode = 0;                      // the child's blend mode 0..18
    int32_t maskProgress = 0, maskVague = 0;    // the child's mask values (102, 104)
};

// The job routines: each computes the band of the record it is given.
void RunNearestScaleJob(const BlitJob& job);
void RunBilinearScaleJob(const BlitJob& job);
void RunShrinkJob(const BlitJob& job);
void RunBlendJobOpaque(const BlitJob& job);
void RunBlendJobMask(const BlitJob& job);
void RunBlendJobSrcAlpha(const BlitJob& job);
void RunBlendJobMaskSrcAlpha(const BlitJob& job);
// The routine of the job's type; nothing for any other type.
void RunBlitJob(const BlitJob& job);

inline constexpr int kMaxBlitWorkers = 2;

// Starts `count` workers (limited to 1..kMaxBlitWorkers): the calling thread
// and count - 1 threads. False when a thread could not be started (those that
// started keep working).
bool StartBlitWorkers(int count);
// Ends the workers: wakes every thread with a stop request, waits for the
// threads and releases them. The shutdown calls it after setting
// gQuitRequested; it also ends workers started by a test without that flag.
void StopBlitWorkers();
// Workers running; 0 before the start-up and after the shutdown. With 0, the
// job records of a fork are computed on the calling thread, one after another.
int BlitWorkerCount();
// The number of bands a caller splits its rows into: the worker count, at
// least 1.
int BlitBandCount();

// The record of worker i, filled by the caller before RunBlitJobs.
BlitJob& BlitJobRecord(int worker);
// The caller's side of the fork-join: computes the rows of records 0 ..
// BlitBandCount() - 1 with the worker threads and returns when all are done.
// A fork whose records together cover fewer pixels than the inline limit is
// computed on the calling thread alone: waking the threads costs more than
// such a job (tens of microseconds against a few), and the bytes are the same.
void RunBlitJobs();
// The inline limit in destination pixels (16384 at start); a chunk is at least
// a quarter of it. 0 hands every fork to the workers, a row per chunk if need be.
void SetBlitInlineLimit(int32_t pixels);

// Band `band` of `bands` over the rows first .. end - 1: band 0 takes
// (end - first) / bands rows, the last band the rest.
void SplitRowBand(int32_t first, int32_t end, int bands, int band, int32_t* bandFirst,
                  int32_t* bandEnd);
