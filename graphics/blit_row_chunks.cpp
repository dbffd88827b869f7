// Cutting a fork's bands into chunks of rows.
#include "graphics/blit_row_chunks.h"

#include <algorithm>

namespace {

// The band of a record: scale jobs keep it in rowStart .. rowEnd (their y0 and
// y1 are the source rectangle), blend jobs in y0 .. y1. Null for a type that
// runs nothing.
struct BandFields {
    // Pointers to members, so the same code reads and narrows either kind of band through
    // job.*first and job.*end.
    int32_t BlitJob::*first = nullptr;
    int32_t BlitJob::*end = nullptr;
};
BandFields BandOf(const BlitJob& job) {
    switch (job.type) {
        case kBlitNearestScale:
        case kBlitBilinearScale:
        case kBlitShrink: return {&BlitJob::rowStart, &BlitJob::rowEnd};
        case kBlitBlendOpaque:
        case kBlitBlendMask:
        case kBlitBlendSrcAlpha:
        case kBlitBlendMaskSrcAlpha: return {&BlitJob::y0, &BlitJob::y1};
        // Any other type, including the 0 of a fresh record, gets null pointers, and each caller
        // tests first before using them.
        default: return {};
    }
}

// Pixels per row, used to size chunks. Bilinear keeps its destination width in 1/100 pixel, so
// 64000 counts as 640.
int64_t RowPixels(const BlitJob& job) {
    switch (job.type) {
        case kBlitNearestScale:
        case kBlitShrink: return job.destinationWidth;
        case kBlitBilinearScale: return job.destinationWidth / 100;
        default: return job.width;
    }
}

// Rounds up for a >= 0 and b > 0: CeilDiv(10, 4) = 3.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

// Band rows times pixels per row, in 64 bits; an empty or inverted band, or a width of 0 or less,
// counts 0.
int64_t BlitJobPixels(const BlitJob& job) {
    const BandFields band = BandOf(job);
    if (!band.first) return 0;
    const int64_t rows = int64_t{job.*band.end} - job.*band.first;
    const int64_t perRow = RowPixels(job);
    return rows > 0 && perRow > 0 ? rows * perRow : 0;
}

void PlanRowChunks(const BlitJob* records, int count, int threads, int32_t minChunkPixels,
                   BlitRowChunks* plan) {
    *plan = BlitRowChunks{};
    // Records past kMaxBlitWorkers are left out because the arrays hold no more; a negative count
    // gives an empty plan.
    plan->records = std::clamp(count, 0, kMaxBlitWorkers);
    int64_t rows = 0, pixels = 0;
    for (int i = 0; i < plan->records; ++i) {
        const BandFields band = BandOf(records[i]);
        // A record that writes nothing keeps first = end = 0, so it adds no rows and gets no
        // chunks.
        if (band.first && BlitJobPixels(records[i]) > 0) {
            plan->first[i] = records[i].*band.first;
            plan->end[i] = records[i].*band.end;
        }
        rows += int64_t{plan->end[i]} - plan->first[i];
        pixels += BlitJobPixels(records[i]);
    }
    if (rows > 0) {
        // The larger of two sizes: enough rows for kChunksPerThread chunks per thread, and enough
        // rows to reach minChunkPixels at the average width. For example, 1000 rows of 640 pixels
        // with 2 threads and a minimum of 4096 give 63 against 7, so 63.
        const int64_t forThreads = CeilDiv(rows, int64_t{std::max(threads, 1)} * kChunksPerThread);
        const int64_t pixelsPerRow = std::max<int64_t>(pixels / rows, 1);
        const int64_t forSize = CeilDiv(std::max<int64_t>(minChunkPixels, 1), pixelsPerRow);
        // Clamped to 1..rows, so the division below never sees 0.
        plan->rowsPerChunk = static_cast<int32_t>(std::clamp(std::max(forThreads, forSize), int64_t{1}, rows));
    }
    for (int i = 0; i < plan->records; ++i) {
        const int64_t bandRows = int64_t{plan->end[i]} - plan->first[i];
        // Chunks are numbered on from the previous record's: bands of 100 and 30 rows at 63 rows
        // per chunk give chunkStart 0, 2, 3.
        const int64_t chunks = CeilDiv(bandRows, plan->rowsPerChunk);
        plan->chunkStart[i + 1] = plan->chunkStart[i] + static_cast<int32_t>(chunks);
    }
}

BlitJob RowChunkJob(const BlitJob* records, const BlitRowChunks& plan, int32_t chunk) {
    // Finds the record whose chunkStart range holds the chunk; a record with no chunks has an
    // empty range and is passed over.
    int i = 0;
    while (i + 1 < plan.records && chunk >= plan.chunkStart[i + 1]) ++i;
    BlitJob job = records[i];
    const BandFields band = BandOf(job);
    if (!band.first) return job;
    // Chunk k starts k x rowsPerChunk rows into its record's band, and the last chunk stops at the
    // band's end. For example, chunk 1 of a 100-row band at 63 rows per chunk covers first + 63 ..
    // first + 99.
    const int64_t first = plan.first[i] + int64_t{chunk - plan.chunkStart[i]} * plan.rowsPerChunk;
    job.*band.first = static_cast<int32_t>(first);
    job.*band.end = static_cast<int32_t>(std::min<int64_t>(first + plan.rowsPerChunk, plan.end[i]));
    return job;
}
