// The decoded samples of a short Ogg sound, kept once the decoder has given
// them all in one run from the first frame. A looping sound then plays its
// later passes from memory instead of decoding the same packets again. The
// reads give exactly what the decoder gives: the same samples, cut at the same
// places (a read never crosses the end of a decoded packet), and the same seek
// positions. Internal to the Ogg stream code.
#pragma once
#include <cstdint>
#include <vector>

#include "media/sound_source.h"

struct OggVorbis_File;

// A sound whose whole decode is larger than this is streamed from the decoder
// only (about 11.9 s of 44.1 kHz stereo).
inline constexpr int64_t kMaxCachedOggPcmBytes = 2 * 1024 * 1024;

struct OggPcmCache {
    int64_t totalFrames = 0;
    int32_t frameBytes = 0;
    long rate = 0;
    std::vector<uint8_t> pcm;         // frames from 0 on, in order
    std::vector<int64_t> packetEnds;  // ascending frames where a decoded packet's samples end
    bool complete = false;            // pcm holds every frame
    bool refused = false;             // this stream is not kept (it did not decode as one run)
};

// Makes the cache for a newly opened stream, or nothing when it is too long.
void StartOggPcmCache(SoundSource* source, int64_t totalFrames, int32_t frameBytes, long rate);
// Keeps the stream from being cached (the reference the tests compare with).
void DisableOggPcmCache(SoundSource* source);
// The cache when it holds the whole stream, else nullptr.
const OggPcmCache* CompleteOggPcmCache(const SoundSource* source);

// After a read of `decoder` that began at frame `at` and gave `got` bytes at
// `data` (0 at the end of the data, negative on a failure): keeps the bytes
// when they continue what is kept.
void NoteDecodedOggPcm(SoundSource* source, OggVorbis_File* decoder, int64_t at, const uint8_t* data, long got);

// A pass that ends at the end position leaves the last few frames of the
// stream undecoded (less than one read): when the kept samples reach the
// decoder's position `at` and only such a tail is missing, a decoder of its own
// decodes the tail, and the stream is kept whole (or, failing that, not kept).
void FinishOggPcmTail(SoundSource* source, int64_t at);

// What a read of at most `piece` bytes at `*frame` gives, as the decoder reads:
// the bytes, 0 at the end of the data, or the decoder's code for a piece too
// small for one frame. Moves `*frame` on.
long ReadCachedOggPcm(const OggPcmCache& cache, int64_t* frame, uint8_t* out, int64_t piece);
// The frame a seek to `seconds` lands on, as the decoder computes it: 0, or
// the decoder's code for a time outside the stream.
int SeekCachedOggPcm(const OggPcmCache& cache, double seconds, int64_t* frame);
