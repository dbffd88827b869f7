// Ogg Vorbis sounds: vorbisfile over the file image in memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "media/ogg_image_check.h"
#include "media/ogg_pcm_cache.h"
#include "media/sound_half_decode.h"
#include "media/sound_stream.h"
#include "media/sound_stream_internal.h"

static_assert(kDecodedHole == OV_HOLE, "the readers give the decoder's code for a hole");

namespace {

const ov_callbacks kMemoryCallbacks = {ReadOggFromMemory, SeekOggInMemory, CloseOggInMemory,
                                       TellOggInMemory};

// Opens the decoder over the image from its first byte.
int OpenDecoder(SoundSource* source, OggVorbis_File* decoder) {
    source->readCursor = 0;
    return ov_open_callbacks(source, decoder, nullptr, 0, kMemoryCallbacks);
}

struct OggPieceReader {
    OggVorbis_File* decoder;
    SoundSource* source;

    int ReadPiece(uint8_t* out, int64_t piece) {
        if (piece < 32) {  // too little left before the end position
            // At the end of the usable pages, the damage after them is reached.
            if (source->endsInHole && source->endPosition >= source->length) return kDecodedHole;
            FinishOggPcmTail(source, ov_pcm_tell(decoder));
            return 0;
        }
        int bitstream = 0;
        const int64_t at = ov_pcm_tell(decoder);
        const long got = ov_read(decoder, reinterpret_cast<char*>(out), static_cast<int>(piece),
                                 0 /* little-endian */, 2, 1 /* signed */, &bitstream);
        if (got == 0 && source->endsInHole) return kDecodedHole;
        NoteDecodedOggPcm(source, decoder, at, out, got);
        return static_cast<int>(got);
    }
    int SeekLoopBack(int32_t ms) { return SeekOggStream(source, ms, decoder); }
    void Finish() { source->decodePosition = static_cast<int32_t>(ov_pcm_tell(decoder)); }
};

// The same reads and seeks over the kept samples of the whole stream.
struct CachedPcmReader {
    const OggPcmCache* cache;
    SoundSource* source;
    int64_t frame;

    int ReadPiece(uint8_t* out, int64_t piece) {
        if (piece < 32) return 0;
        return static_cast<int>(ReadCachedOggPcm(*cache, &frame, out, piece));
    }
    int SeekLoopBack(int32_t ms) { return SeekCachedOgg(source, ms, &frame); }
    void Finish() { source->decodePosition = static_cast<int32_t>(frame); }

    static int SeekCachedOgg(SoundSource* source, int32_t ms, int64_t* frame) {
        const int64_t p = BeginSoundSeek(source, ms);
        if (SeekCachedOggPcm(*CompleteOggPcmCache(source), static_cast<double>(std::max<int64_t>(p, 0)) / 1000.0,
                             frame) != 0)
            return -2020;
        source->decodePosition = static_cast<int32_t>(*frame);
        return 0;
    }
};

int DecodeFailure(SoundSource* source, int result) {
    source->stagingBuffer.reset();
    if (result == OV_HOLE) return kSoundDataHole;
    if (result == OV_EBADLINK) return -90002;
    return result;
}

int WriteStagedHalf(SoundSource* source) {
    if (WriteSoundBufferHalf(source->buffer.get(), source->fillOffset, source->bufferSize / 2,
                             source->stagingBuffer.get()) != 0) {
        return -3030;
    }
    return 0;
}

// A fill from the kept samples: no decoder is needed any more.
int FillOggHalfFromCache(SoundSource* source) {
    source->keptDecoder.reset();
    CachedPcmReader reader{CompleteOggPcmCache(source), source, source->decodePosition};
    const int result = DecodeSoundHalf(source, reader);
    if (result < 0) return DecodeFailure(source, result);
    return WriteStagedHalf(source);
}

}  // namespace

// Reopening the decoder and seeking to the resume position for every half was
// most of the fill's cost; a decoder left standing exactly at that position
// gives the same samples, so it is kept. The callbacks' cursor is the sound's
// and other decoders move it, so the kept decoder carries its own.
struct KeptOggDecoder {
    OggVorbis_File file{};
    bool open = false;
    int32_t readCursor = 0;
};

void KeptOggDecoderCloser::operator()(KeptOggDecoder* decoder) const {
    if (decoder->open) ov_clear(&decoder->file);
    delete decoder;
}

size_t ReadOggFromMemory(void* destination, size_t size, size_t count, void* data) {
    auto* source = static_cast<SoundSource*>(data);
    const int64_t cursor = source->readCursor;
    // A seek may have put the cursor anywhere; only the image is ever read.
    if (cursor < 0 || cursor >= source->fileSize) return 0;
    size_t n = size * count;
    const size_t left = source->fileSize - static_cast<size_t>(cursor);
    if (n >= left) n = left;
    std::memcpy(destination, source->fileImage.data() + cursor, n);
    source->readCursor = static_cast<int32_t>(cursor + static_cast<int64_t>(n));
    return n;
}

int SeekOggInMemory(void* data, int64_t offset, int whence) {
    auto* source = static_cast<SoundSource*>(data);
    // Only the low 32 bits of the offset count, and nothing is clamped here.
    const uint32_t low = static_cast<uint32_t>(offset);
    switch (whence) {
        case SEEK_SET: source->readCursor = static_cast<int32_t>(low); return 0;
        case SEEK_CUR: source->readCursor = static_cast<int32_t>(static_cast<uint32_t>(source->readCursor) + low); return 0;
        case SEEK_END: source->readCursor = static_cast<int32_t>(source->fileSize + low); return 0;
        default: return -1;
    }
}

int CloseOggInMemory(void*) { return 1; }  // the image belongs to the sound

long TellOggInMemory(void* data) { return static_cast<SoundSource*>(data)->readCursor; }

int OpenOggStream(SoundSource* source) {
    // Only an image of whole, sound pages reaches the library; a cut last page,
    // and damaged pages with all that follows them, are left out of what its
    // callbacks read. A resume opens that part again: the hole stays known.
    size_t usable = 0;
    bool endsInHole = false;
    if (const int refused = CheckOggImage(source->fileImage.data(), source->fileSize, &usable, &endsInHole);
        refused != 0)
        return refused;
    source->fileSize = static_cast<uint32_t>(usable);
    source->endsInHole = source->endsInHole || endsInHole;
    OggVorbis_File decoder;
    if (OpenDecoder(source, &decoder) != 0) return -1030;
    if (ov_seekable(&decoder) == 0) {
        ov_clear(&decoder);
        return -1040;
    }
    if (ov_streams(&decoder) != 1) {  // chained files
        ov_clear(&decoder);
        return -1045;
    }
    const vorbis_info* info = ov_info(&decoder, -1);
    if (!info) {
        ov_clear(&decoder);
        return -1050;
    }
    source->length = static_cast<int64_t>(ov_time_total(&decoder, -1) * 1000.0);
    source->endPosition = static_cast<int32_t>(source->length);
    PcmWaveFormat& f = source->waveFormat;
    f.formatTag = 1;
    f.channels = static_cast<uint16_t>(info->channels);
    f.samplesPerSecond = static_cast<uint32_t>(info->rate);
    f.bitsPerSample = 16;
    f.blockAlign = static_cast<uint16_t>(2 * info->channels);
    f.avgBytesPerSecond = f.blockAlign * f.samplesPerSecond;
    f.extraSize = 18;
    // Kept samples end like the data; a stream that ends in a hole must meet it
    // on every pass, so it is always decoded.
    if (source->endsInHole) source->pcmCache.reset();
    else StartOggPcmCache(source, ov_pcm_total(&decoder, -1), f.blockAlign, info->rate);
    ov_clear(&decoder);  // opened again for every fill
    return CreateStreamBuffers(source, -1060, -1070, -1080, -1090, -1120, /*bufferRequired=*/false);
}

int SeekOggStream(SoundSource* source, int32_t ms, OggVorbis_File* decoder) {
    const int64_t p = BeginSoundSeek(source, ms);
    if (ov_time_seek(decoder, static_cast<double>(std::max<int64_t>(p, 0)) / 1000.0) != 0) return -2020;
    source->decodePosition = static_cast<int32_t>(ov_pcm_tell(decoder));
    return 0;
}

int SeekOggFromStart(SoundSource* source, int32_t ms) {
    source->keptDecoder.reset();
    if (CompleteOggPcmCache(source)) {
        int64_t frame = 0;
        CachedPcmReader::SeekCachedOgg(source, ms, &frame);  // a failure shows at the next fill
        return 0;
    }
    OggVorbis_File decoder;
    if (OpenDecoder(source, &decoder) != 0) return -2010;
    SeekOggStream(source, ms, &decoder);  // a failure shows at the next fill
    ov_clear(&decoder);
    return 0;
}

int DecodeOggHalf(OggVorbis_File* decoder, SoundSource* source) {
    OggPieceReader reader{decoder, source};
    const int result = DecodeSoundHalf(source, reader);
    return result >= 0 ? result : DecodeFailure(source, result);
}

int FillOggHalf(SoundSource* source) {
    if (CompleteOggPcmCache(source)) return FillOggHalfFromCache(source);
    KeptOggDecoder* kept = source->keptDecoder.get();
    if (kept && ov_pcm_tell(&kept->file) == source->decodePosition) {
        source->readCursor = kept->readCursor;
    } else {
        // A seek, a loop-back elsewhere or the first fill: a fresh decoder.
        source->keptDecoder.reset(new (std::nothrow) KeptOggDecoder);
        kept = source->keptDecoder.get();
        if (!kept) return -3010;
        if (OpenDecoder(source, &kept->file) != 0) {
            source->keptDecoder.reset();
            return -3010;
        }
        kept->open = true;
        if (ov_pcm_seek(&kept->file, source->decodePosition) != 0) {
            // Usable pages without any sound cannot be positioned in: the
            // decode stands at the damage that follows them.
            const bool atHole = source->endsInHole && ov_pcm_total(&kept->file, -1) <= 0;
            source->keptDecoder.reset();
            return atHole ? kSoundDataHole : -3020;
        }
    }
    const int decoded = DecodeOggHalf(&kept->file, source);
    kept->readCursor = source->readCursor;
    if (decoded < 0) {
        source->keptDecoder.reset();
        return decoded;
    }
    return WriteStagedHalf(source);
}
