/*
 * Encodes PCM into an in-memory Ogg Vorbis stream with libvorbis and libogg. The encoder is set up
 * for variable bit rate, and the three header packets are written and flushed to pages. The
 * samples are then fed in chunks of up to 1024 frames, and each finished block is analysed, turned
 * into packets and paged out as pages fill. All page bytes go into one vector, which is returned
 * after the library state is freed.
 */
#include "tools/lib/ogg_encoder.h"

#include <algorithm>

#include <vorbis/vorbisenc.h>

std::vector<uint8_t> EncodeOggVorbis(int channels, long rate, const std::vector<float>& samples, float quality,
                                     int serial) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // A channel count below 1 is refused before the encoder sees it. This also keeps the frame
    // count computed below from dividing by zero.
    if (channels < 1 || vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_page page;
    ogg_packet packet;
    auto appendPage = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    // The headers are flushed rather than paged out, so they sit on pages of their own ahead of
    // any audio page.
    ogg_stream_packetin(&stream, &headerCode);
    while (ogg_stream_flush(&stream, &page)) appendPage();

    // Takes every block the analysis can give and lets the bit-rate manager turn it into packets.
    // Only full pages are written here; a partial page waits for the final flush.
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) appendPage();
            }
        }
    };
    // A trailing part of a frame is dropped by the integer division: 5 samples of 2 channels give
    // 2 frames.
    const long frames = static_cast<long>(samples.size()) / channels;
    for (long at = 0; at < frames; at += 1024) {
        const long n = std::min(1024L, frames - at);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) buffer[c][i] = samples[static_cast<size_t>((at + i) * channels + c)];
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        drain();
    }
    // Writing 0 frames marks the end of the input, so the last drain yields the final blocks, and
    // the flush then writes the last partial page.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page)) appendPage();

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
