#include "graphics/blit_workers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/engine_state.h"
#include "graphics/blend_rows.h"
#include "graphics/pixel_primitives.h"

namespace {

class BlitWorkers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitPixelPrimitives(true, true);
        FillInterpolationTables();
        BuildBlendTables();
    }
    // Small test jobs go to the threads too.
    void SetUp() override { SetBlitInlineLimit(0); }
    void TearDown() override {
        StopBlitWorkers();
        gQuitRequested.store(0);
        SetBlitInlineLimit(16384);
    }
};

TEST_F(BlitWorkers, BandSplit) {
    struct Row {
        int first, end, bands, band, wantFirst, wantEnd;
    } rows[] = {
        {0, 5, 1, 0, 0, 5},  {0, 5, 2, 0, 0, 2},   {0, 5, 2, 1, 2, 5},   // odd: worker 1 gets the extra row
        {3, 10, 2, 0, 3, 6}, {3, 10, 2, 1, 6, 10}, {0, 1, 2, 0, 0, 0},
        {0, 1, 2, 1, 0, 1},  {4, 4, 2, 1, 4, 4},   {0, 10, 4, 3, 7, 10},  // more bands: even split
    };
    for (const Row& r : rows) {
        int32_t first = -1, end = -1;
        SplitRowBand(r.first, r.end, r.bands, r.band, &first, &end);
        EXPECT_EQ(first, r.wantFirst) << r.first << ".." << r.end << " band " << r.band;
        EXPECT_EQ(end, r.wantEnd) << r.first << ".." << r.end << " band " << r.band;
    }
}

TEST_F(BlitWorkers, StartAndStop) {
    EXPECT_EQ(BlitWorkerCount(), 0);
    EXPECT_EQ(BlitBandCount(), 1);
    EXPECT_TRUE(StartBlitWorkers(2));
    EXPECT_EQ(BlitWorkerCount(), 2);
    EXPECT_EQ(BlitJobRecord(1).workerIndex, 1);
    StopBlitWorkers();
    EXPECT_EQ(BlitWorkerCount(), 0);
    EXPECT_TRUE(StartBlitWorkers(5));  // limited to two
    EXPECT_EQ(BlitWorkerCount(), kMaxBlitWorkers);
}

// A child of 23 x 17 pixels clipped to 19 x 13, blended into a 31 x 29 canvas at
// (5, 7), for every job type, every blend mode and several opacities. The result
// must not depend on the number of workers nor on how the rows are split.
struct Scene {
    std::vector<uint8_t> canvas, child, mask;
    Scene() : canvas(31 * 29 * 4), child(23 * 17 * 4), mask(23 * 17 * 4) {
        std::mt19937 rng(4);
        for (auto* v : {&canvas, &child, &mask})
            for (uint8_t& b : *v) b = static_cast<uint8_t>(rng());
    }
};

void FillBlendJob(BlitJob& job, Scene& s, int type, int mode, int opacity, int32_t first, int32_t end) {
    job.type = type;
    job.y0 = first;
    job.y1 = end;
    job.width = 19;
    job.sourceX = 2;
    job.sourceY = 3;
    job.destinationX = 5;
    job.destinationY = 7;
    job.destination = {s.canvas.data(), 31};
    job.source = {s.child.data(), 23};
    job.mask = {s.mask.data(), 23};
    job.opacity = opacity;
    job.blendMode = mode;
    job.maskProgress = 100;
    job.maskVague = 64;
}

std::vector<uint8_t> BlendWith(int workers, int bandsOverride, int type, int mode, int opacity,
                               int32_t inlineLimit = 0) {
    Scene s;
    SetBlitInlineLimit(inlineLimit);
    if (bandsOverride) {
        // Rows computed band by band on this thread, split unevenly.
        const int32_t cuts[] = {0, 1, 6, 12, 13};
        for (int i = 0; i + 1 < 5; ++i) {
            BlitJob job;
            FillBlendJob(job, s, type, mode, opacity, cuts[i], cuts[i + 1]);
            RunBlitJob(job);
        }
        return s.canvas;
    }
    if (workers) StartBlitWorkers(workers);
    const int bands = BlitBandCount();
    for (int i = 0; i < bands; ++i) {
        int32_t first, end;
        SplitRowBand(0, 13, bands, i, &first, &end);
        FillBlendJob(BlitJobRecord(i), s, type, mode, opacity, first, end);
    }
    RunBlitJobs();
    StopBlitWorkers();
    SetBlitInlineLimit(0);
    return s.canvas;
}

TEST_F(BlitWorkers, BlendJobsIndependentOfWorkersAndSplit) {
    for (int i = 0; i < 256; ++i) gMaskWeightTable[i] = (i * 5) % 270 - 10;
    for (int type : {kBlitBlendOpaque, kBlitBlendMask, kBlitBlendSrcAlpha, kBlitBlendMaskSrcAlpha})
        for (int mode = 0; mode < kBlendModeCount; mode += 3)
            for (int opacity : {77, 256}) {
                const std::vector<uint8_t> one = BlendWith(1, 0, type, mode, opacity);
                EXPECT_EQ(one, BlendWith(2, 0, type, mode, opacity)) << type << " " << mode;
                EXPECT_EQ(one, BlendWith(0, 0, type, mode, opacity)) << type << " " << mode;
                EXPECT_EQ(one, BlendWith(0, 1, type, mode, opacity)) << type << " " << mode;
                // Two workers, but the fork is small enough to run on this thread.
                EXPECT_EQ(one, BlendWith(2, 0, type, mode, opacity, 1 << 20)) << type << " " << mode;
            }
}

// Frames as the compositor makes them: one fork per child over the same rows,
// each child blending over the one before. After every fork the canvas must be
// final (a fork that returned with a chunk still running would show here),
// whatever the number of workers, and with the workers stopped and started
// again between frames (a second session in one process).
TEST_F(BlitWorkers, ManyForksInARowGiveTheSameBytes) {
    for (int i = 0; i < 256; ++i) gMaskWeightTable[i] = (i * 7) % 270 - 10;
    constexpr int32_t kCanvasW = 64, kCanvasH = 300, kChildW = 62, kChildH = 290, kRows = 280;
    const int types[] = {kBlitBlendOpaque, kBlitBlendMask, kBlitBlendSrcAlpha, kBlitBlendMaskSrcAlpha};
    std::mt19937 rng(9);
    std::vector<uint8_t> child(kChildW * kChildH * 4), mask(child.size());
    std::vector<uint8_t> start(kCanvasW * kCanvasH * 4);
    for (auto* v : {&child, &mask, &start})
        for (uint8_t& b : *v) b = static_cast<uint8_t>(rng());
    auto fill = [&](BlitJob& job, std::vector<uint8_t>& canvas, int step, int32_t first, int32_t end) {
        job.type = types[step % 4];
        job.y0 = first;
        job.y1 = end;
        job.width = 60;
        job.sourceX = 1;
        job.sourceY = 4;
        job.destinationX = 3;
        job.destinationY = 10;
        job.destination = {canvas.data(), kCanvasW};
        job.source = {child.data(), kChildW};
        job.mask = {mask.data(), kChildW};
        job.opacity = step % 3 ? 256 : 90 + step % 150;
        job.blendMode = step % kBlendModeCount;
        job.maskProgress = 120;
        job.maskVague = 64;
    };
    for (int workers : {0, 1, 2, 5}) {
        for (bool restart : {false, true}) {
            std::vector<uint8_t> expected = start, canvas = start;
            if (workers) StartBlitWorkers(workers);
            for (int step = 0; step < 240; ++step) {
                if (restart && workers && step % 60 == 30) {
                    StopBlitWorkers();
                    StartBlitWorkers(workers);
                }
                BlitJob job;
                fill(job, expected, step, 0, kRows);
                RunBlitJob(job);
                const int bands = BlitBandCount();
                for (int i = 0; i < bands; ++i) {
                    int32_t first, end;
                    SplitRowBand(0, kRows, bands, i, &first, &end);
                    fill(BlitJobRecord(i), canvas, step, first, end);
                }
                RunBlitJobs();
                ASSERT_EQ(canvas, expected)
                    << workers << " workers, fork " << step << (restart ? ", restarted" : "");
            }
            StopBlitWorkers();
        }
    }
}

TEST_F(BlitWorkers, BlendJobTouchesOnlyItsRectangle) {
    // A source-alpha job: the rows are the blend rows at the clipped offsets,
    // everything outside the 19 x 13 rectangle at (5, 7) stays.
    Scene s;
    const std::vector<uint8_t> before = s.canvas;
    std::vector<uint8_t> expected = before;
    for (int k = 0; k < 13; ++k)
        FindBlendRow(kBlendKindSrcAlpha, kBlendScreen, 0)
            .opacityRow(expected.data() + 4 * ((7 + k) * 31 + 5), s.child.data() + 4 * ((3 + k) * 23 + 2), 200,
                        19 * 4);
    StartBlitWorkers(2);
    for (int i = 0; i < 2; ++i) {
        int32_t first, end;
        SplitRowBand(0, 13, 2, i, &first, &end);
        FillBlendJob(BlitJobRecord(i), s, kBlitBlendSrcAlpha, kBlendScreen, 200, first, end);
    }
    RunBlitJobs();
    EXPECT_EQ(s.canvas, expected);
}

TEST_F(BlitWorkers, UnknownModeBlendsAsNormal) {
    std::vector<uint8_t> withStray, withNormal;
    for (int mode : {42, 0}) {
        Scene s;
        BlitJob job;
        FillBlendJob(job, s, kBlitBlendSrcAlpha, mode, 256, 0, 13);
        RunBlitJob(job);
        (mode ? withStray : withNormal) = s.canvas;
    }
    EXPECT_EQ(withStray, withNormal);
}

TEST_F(BlitWorkers, UnknownJobTypeLeavesTheDestination) {
    StartBlitWorkers(2);
    Scene s;
    const std::vector<uint8_t> before = s.canvas;
    for (int i = 0; i < 2; ++i) FillBlendJob(BlitJobRecord(i), s, 77, 0, 256, 0, 13);
    RunBlitJobs();  // returns: every worker still signals done
    EXPECT_EQ(s.canvas, before);
}

TEST_F(BlitWorkers, QuitRequestEndsWorkersWithoutLosingRows) {
    StartBlitWorkers(2);
    gQuitRequested.store(1);
    // The workers end on this fork; their bands are then computed here, and a
    // later fork does not wait for threads that are gone.
    for (int round = 0; round < 2; ++round) {
        Scene s;
        std::vector<uint8_t> expected;
        {
            Scene e;
            BlitJob job;
            FillBlendJob(job, e, kBlitBlendOpaque, kBlendMultiply, 256, 0, 13);
            RunBlitJob(job);
            expected = e.canvas;
        }
        for (int i = 0; i < 2; ++i) {
            int32_t first, end;
            SplitRowBand(0, 13, 2, i, &first, &end);
            FillBlendJob(BlitJobRecord(i), s, kBlitBlendOpaque, kBlendMultiply, 256, first, end);
        }
        RunBlitJobs();
        if (round == 1) {
            EXPECT_EQ(s.canvas, expected);
        }
    }
    StopBlitWorkers();
    EXPECT_EQ(BlitWorkerCount(), 0);
}

}  // namespace
