// The rows of a fork cut into chunks. Each job record names a band of rows;
// the fork cuts every band into chunks of whole rows, and whichever thread is
// free takes the next chunk. A thread that wakes late then only finds fewer
// chunks left, instead of holding up the frame with a band of its own.
//
// A chunk runs as a copy of its record with the band narrowed to the chunk's
// rows, through the same routine as the whole band: rows are independent, so
// the bytes never depend on who took which chunk.
#pragma once
#include <cstdint>

#include "graphics/blit_workers.h"

// Chunks per computing thread: enough that the last chunk to finish leaves the
// others idle only briefly, few enough that taking one stays cheap.
inline constexpr int kChunksPerThread = 8;

struct BlitRowChunks {
    int records = 0;
    int32_t rowsPerChunk = 1;
    int32_t first[kMaxBlitWorkers] = {};       // each record's band
    int32_t end[kMaxBlitWorkers] = {};
    int32_t chunkStart[kMaxBlitWorkers + 1] = {};  // first chunk of each record; [records] = chunk count
};

// Destination pixels a record writes; 0 for a type that runs nothing.
int64_t BlitJobPixels(const BlitJob& job);

// Cuts the bands of records 0 .. count - 1 for `threads` computing threads,
// each chunk at least `minChunkPixels` pixels (at least one row).
void PlanRowChunks(const BlitJob* records, int count, int threads, int32_t minChunkPixels,
                   BlitRowChunks* plan);

inline int32_t RowChunkCount(const BlitRowChunks& plan) { return plan.chunkStart[plan.records]; }

// Chunk `chunk` as a job: its record with the band narrowed to the chunk's rows.
BlitJob RowChunkJob(const BlitJob* records, const BlitRowChunks& plan, int32_t chunk);
