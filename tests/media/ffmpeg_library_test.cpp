// The movie decoder's FFmpeg functions, opened on the first movie: every one
// resolves against the installed libraries, and it is the very function the
// headers describe (the run-time names follow the headers' major versions).
#include <gtest/gtest.h>

#include <string>

#include "media/ffmpeg_library.h"

namespace {

TEST(FfmpegLibrary, EveryFunctionResolvesToTheInstalledVersion) {
    std::string reason;
    ASSERT_TRUE(LoadFfmpeg(&reason)) << reason;
    ASSERT_TRUE(LoadFfmpeg(&reason)) << "a second call finds it loaded";
    const FfmpegFunctions& ff = gFfmpegFunctions;
#define QORVEL_EXPECT_FOUND(name) EXPECT_NE(ff.name, nullptr) << #name;
    QORVEL_AVUTIL_FUNCTIONS(QORVEL_EXPECT_FOUND)
    QORVEL_AVCODEC_FUNCTIONS(QORVEL_EXPECT_FOUND)
    QORVEL_AVFORMAT_FUNCTIONS(QORVEL_EXPECT_FOUND)
    QORVEL_SWSCALE_FUNCTIONS(QORVEL_EXPECT_FOUND)
    QORVEL_SWRESAMPLE_FUNCTIONS(QORVEL_EXPECT_FOUND)
#undef QORVEL_EXPECT_FOUND
    // This test program links FFmpeg itself: the opened libraries are the same.
    EXPECT_EQ(ff.avformat_open_input, &::avformat_open_input);
    EXPECT_EQ(ff.avcodec_send_packet, &::avcodec_send_packet);
    EXPECT_EQ(ff.swr_convert, &::swr_convert);
    EXPECT_EQ(ff.sws_scale, &::sws_scale);
    EXPECT_EQ(ff.av_frame_alloc, &::av_frame_alloc);
}

}  // namespace
