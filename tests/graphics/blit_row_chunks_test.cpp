#include "graphics/blit_row_chunks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

BlitJob BlendRecord(int32_t first, int32_t end, int32_t width = 10) {
    BlitJob job;
    job.type = kBlitBlendSrcAlpha;
    job.y0 = first;
    job.y1 = end;
    job.width = width;
    return job;
}

// Every row of every band lands in exactly one chunk, in order, and no chunk
// is smaller than asked unless its band ends first.
TEST(BlitRowChunks, ChunksCoverEachBandRowOnce) {
    struct Case {
        int32_t cuts[3];  // record 0: cuts[0]..cuts[1], record 1: cuts[1]..cuts[2]
        int32_t width, minPixels;
        int threads;
        int32_t wantRowsPerChunk;
    } cases[] = {
        {{0, 360, 720}, 1280, 0, 2, 45},       // 8 chunks per thread
        {{0, 360, 720}, 1280, 4096, 2, 45},    // the size floor is below that
        {{0, 6, 13}, 19, 0, 2, 1},             // tiny: one row per chunk
        {{0, 6, 13}, 19, 100, 2, 6},           // floor of 100 pixels: 6 rows
        {{0, 50, 100}, 200, 1 << 30, 2, 100},  // floor above the whole fork: one chunk per band
        {{3, 3, 11}, 7, 0, 2, 1},              // an empty band makes no chunk
    };
    for (const Case& c : cases) {
        const BlitJob records[2] = {BlendRecord(c.cuts[0], c.cuts[1], c.width),
                                    BlendRecord(c.cuts[1], c.cuts[2], c.width)};
        BlitRowChunks plan;
        PlanRowChunks(records, 2, c.threads, c.minPixels, &plan);
        EXPECT_EQ(plan.rowsPerChunk, c.wantRowsPerChunk) << c.cuts[2] << " rows, floor " << c.minPixels;
        std::vector<int> seen(c.cuts[2], 0);
        int32_t next = c.cuts[0];
        for (int32_t k = 0; k < RowChunkCount(plan); ++k) {
            const BlitJob job = RowChunkJob(records, plan, k);
            ASSERT_EQ(job.y0, next) << "chunk " << k;
            ASSERT_LT(job.y0, job.y1) << "chunk " << k;
            for (int32_t r = job.y0; r < job.y1; ++r) ++seen[r];
            next = job.y1;
        }
        EXPECT_EQ(next, c.cuts[2]);
        for (int32_t r = c.cuts[0]; r < c.cuts[2]; ++r) EXPECT_EQ(seen[r], 1) << "row " << r;
    }
}

// A scale job's band is rowStart .. rowEnd: its y0 and y1 are the source
// rectangle and must reach every chunk unchanged.
TEST(BlitRowChunks, ScaleChunksKeepTheSourceRectangle) {
    BlitJob records[2];
    for (int i = 0; i < 2; ++i) {
        records[i].type = kBlitBilinearScale;
        records[i].y0 = 150;
        records[i].y1 = 7150;
        records[i].destinationWidth = 400;  // 4 pixels, in 1/100
        records[i].rowStart = i * 10;
        records[i].rowEnd = 10 + i * 11;
    }
    BlitRowChunks plan;
    PlanRowChunks(records, 2, 2, 0, &plan);
    ASSERT_EQ(RowChunkCount(plan), 11);  // two rows a chunk: 5 chunks, then 6 with a last of one row
    int32_t next = 0;
    for (int32_t k = 0; k < 11; ++k) {
        const BlitJob job = RowChunkJob(records, plan, k);
        EXPECT_EQ(job.rowStart, next);
        EXPECT_EQ(job.rowEnd, k == 10 ? 21 : next + 2);
        EXPECT_EQ(job.y0, 150);
        EXPECT_EQ(job.y1, 7150);
        next = job.rowEnd;
    }
}

TEST(BlitRowChunks, RecordsThatRunNothingMakeNoChunks) {
    BlitJob unknown = BlendRecord(0, 13);
    unknown.type = 77;
    const BlitJob records[2] = {unknown, BlendRecord(9, 4)};  // and a reversed band
    BlitRowChunks plan;
    PlanRowChunks(records, 2, 2, 0, &plan);
    EXPECT_EQ(RowChunkCount(plan), 0);
    EXPECT_EQ(BlitJobPixels(records[0]), 0);
    EXPECT_EQ(BlitJobPixels(records[1]), 0);
    EXPECT_EQ(BlitJobPixels(BlendRecord(2, 5, 19)), 57);
}

}  // namespace
