// Keeping and reading the decoded samples of a short Ogg sound.
#include "media/ogg_pcm_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "media/sound_stream.h"

void OggPcmCacheCloser::operator()(OggPcmCache* cache) const { delete cache; }

void StartOggPcmCache(SoundSource* source, int64_t totalFrames, int32_t frameBytes, long rate) {
    source->pcmCache.reset();
    if (totalFrames <= 0 || frameBytes <= 0 || rate <= 0 || totalFrames > kMaxCachedOggPcmBytes / frameBytes) return;
    auto* cache = new (std::nothrow) OggPcmCache;
    if (!cache) return;  // the sound streams from the decoder as before
    cache->totalFrames = totalFrames;
    cache->frameBytes = frameBytes;
    cache->rate = rate;
    source->pcmCache.reset(cache);
}

void DisableOggPcmCache(SoundSource* source) {
    source->pcmCache.reset(new OggPcmCache);
    source->pcmCache->refused = true;
}

const OggPcmCache* CompleteOggPcmCache(const SoundSource* source) {
    const OggPcmCache* cache = source->pcmCache.get();
    return cache && cache->complete ? cache : nullptr;
}

namespace {

// The most that a play standing at the end position leaves undecoded: less
// than one read.
constexpr int64_t kTailBytes = 4096;

// Gives up keeping: what was kept can never be completed or trusted.
void Refuse(OggPcmCache* cache) {
    cache->refused = true;
    std::vector<uint8_t>().swap(cache->pcm);
    std::vector<int64_t>().swap(cache->packetEnds);
}

}  // namespace

void NoteDecodedOggPcm(SoundSource* source, OggVorbis_File* decoder, int64_t at, const uint8_t* data, long got) {
    OggPcmCache* cache = source->pcmCache.get();
    if (!cache || cache->complete || cache->refused) return;
    const int64_t kept = static_cast<int64_t>(cache->pcm.size());
    if (at * cache->frameBytes != kept) return;  // elsewhere in the stream: not a continuation
    const int64_t totalBytes = cache->totalFrames * cache->frameBytes;
    if (got < 0 || got % cache->frameBytes != 0 || kept + got > totalBytes) {
        Refuse(cache);
        return;
    }
    if (got == 0) {
        // The end of the data: kept for good only when it is where the stream
        // said it would be.
        if (kept == totalBytes) {
            cache->complete = true;
        } else {
            Refuse(cache);
        }
        return;
    }
    try {
        if (cache->pcm.capacity() == 0) cache->pcm.reserve(static_cast<size_t>(totalBytes));
        cache->pcm.insert(cache->pcm.end(), data, data + got);
        // The rest of the packet this read came from is still in the decoder;
        // its end is where a read must stop.
        int64_t end = ov_pcm_tell(decoder);
        if (decoder->ready_state == INITSET) end += vorbis_synthesis_pcmout(&decoder->vd, nullptr);
        if (cache->packetEnds.empty() || end > cache->packetEnds.back()) cache->packetEnds.push_back(end);
    } catch (const std::bad_alloc&) {
        Refuse(cache);
        return;
    }
    if (static_cast<int64_t>(cache->pcm.size()) == totalBytes) cache->complete = true;
}

void FinishOggPcmTail(SoundSource* source, int64_t at) {
    OggPcmCache* cache = source->pcmCache.get();
    if (!cache || cache->complete || cache->refused) return;
    const int64_t kept = static_cast<int64_t>(cache->pcm.size());
    if (at * cache->frameBytes != kept || cache->totalFrames * cache->frameBytes - kept >= kTailBytes) return;
    // A decoder of its own: the playing one must stay where it stands. The
    // callbacks' cursor is shared, so it is put back.
    const int32_t cursor = source->readCursor;
    const ov_callbacks callbacks = {ReadOggFromMemory, SeekOggInMemory, CloseOggInMemory, TellOggInMemory};
    OggVorbis_File tail;
    source->readCursor = 0;
    if (ov_open_callbacks(source, &tail, nullptr, 0, callbacks) == 0) {
        if (ov_pcm_seek(&tail, at) == 0) {
            uint8_t piece[kTailBytes];
            for (;;) {
                int bitstream = 0;
                const int64_t from = ov_pcm_tell(&tail);
                const long got = ov_read(&tail, reinterpret_cast<char*>(piece), sizeof piece, 0, 2, 1, &bitstream);
                NoteDecodedOggPcm(source, &tail, from, piece, got);
                if (got <= 0 || cache->complete || cache->refused) break;
            }
        }
        ov_clear(&tail);
    }
    source->readCursor = cursor;
    // Tried once: a stream whose tail does not decode is streamed as before.
    if (!cache->complete) Refuse(cache);
}

long ReadCachedOggPcm(const OggPcmCache& cache, int64_t* frame, uint8_t* out, int64_t piece) {
    if (*frame >= cache.totalFrames) return 0;
    int64_t frames = piece / cache.frameBytes;
    if (frames <= 0) return OV_EINVAL;
    const auto next = std::upper_bound(cache.packetEnds.begin(), cache.packetEnds.end(), *frame);
    const int64_t packetEnd = next == cache.packetEnds.end() ? cache.totalFrames : *next;
    frames = std::min(frames, packetEnd - *frame);
    const size_t bytes = static_cast<size_t>(frames * cache.frameBytes);
    std::memcpy(out, cache.pcm.data() + *frame * cache.frameBytes, bytes);
    *frame += frames;
    return static_cast<long>(bytes);
}

int SeekCachedOggPcm(const OggPcmCache& cache, double seconds, int64_t* frame) {
    // One stream of one link: the time is the frame count over the rate, and
    // the frame is the time times the rate, cut toward zero.
    if (seconds < 0) return OV_EINVAL;
    if (!(seconds < static_cast<double>(cache.totalFrames) / static_cast<double>(cache.rate))) return OV_EINVAL;
    const int64_t target = static_cast<int64_t>(seconds * static_cast<double>(cache.rate));
    if (target < 0 || target > cache.totalFrames) return OV_EINVAL;
    *frame = target;
    return 0;
}
