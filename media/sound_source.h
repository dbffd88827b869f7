// The engine-wide sound state and the record every sound-tree node carries.
//
// Every field of a SoundSource is guarded by EngineLock; the state byte is also
// polled without it by frame-thread waits, so it is atomic.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_device.h"

// The audio device, or none when sound is off.
extern AudioDevice* gDirectSound;
// The configuration's sound setting, cleared when the device cannot be opened.
extern std::atomic<uint8_t> gSoundEnabled;
// 1 while the sound thread has paused every sound (engine paused, or focus lost).
extern std::atomic<uint8_t> gSoundsPaused;

enum SoundState : int8_t {
    kSoundIdle = 0,       // no stream open; the file name may remain
    kSoundLoaded = 1,     // file image, stream and buffer exist; nothing plays
    kSoundFadingIn = 2,
    kSoundPlaying = 3,
    kSoundFadingOut = 4,  // falls to 0, then stops and is released
};

enum SoundKind : uint8_t { kSoundKindNone = 0, kSoundKindOgg = 1, kSoundKindWave = 2 };

inline bool IsPlayingState(int8_t state) { return state >= kSoundFadingIn && state <= kSoundFadingOut; }

// The node order key that selects the built-in silent clip instead of a file.
inline constexpr int32_t kSilentClipOrderKey = 999999999;
inline constexpr uint32_t kSilentClipSize = 1930;
// Bytes that a decode may produce past a buffer half, kept for the next half.
inline constexpr uint32_t kCarryBufferSize = 4096;

// An Ogg decoder that stays open from one buffer fill to the next (defined by
// the Ogg stream code, which also closes it).
struct KeptOggDecoder;
struct KeptOggDecoderCloser {
    void operator()(KeptOggDecoder* decoder) const;
};
// The decoded samples of a short Ogg sound (media/ogg_pcm_cache.h).
struct OggPcmCache;
struct OggPcmCacheCloser {
    void operator()(OggPcmCache* cache) const;
};

struct SoundSource {
    char fileName[261] = {};
    uint8_t kind = kSoundKindNone;
    int8_t enabled = 1;
    std::atomic<int8_t> state{kSoundIdle};
    uint8_t paused = 0;
    int32_t loopCount = 0;        // plays until the position keeper stops it; 0 endless
    int32_t loopsDone = 0;
    int32_t decodeLoopCount = 0;  // plays left for the decoder; 0 endless
    int64_t playPosition = 0;     // stream bytes played, from the file start
    int64_t length = 0;           // ms
    int32_t startPosition = 0;    // ms
    int32_t loopBackPosition = 0; // ms
    uint32_t pauseTime = 0;       // ms clock when the buffer was given up; 0 = not
    int32_t endPosition = 0;      // ms
    int32_t pan = 256;            // 0 left .. 256 centre .. 512 right
    int32_t frequencyFactor = 0;  // 256 = native rate
    int32_t volume = 256;
    int32_t fadeStartVolume = 0;
    int32_t targetVolume = 256;
    int32_t previousTargetVolume = 256;
    int32_t fadeTime = 0;
    int32_t fadeRate = 0;         // volume x 1024 per ms
    uint32_t fadeStartTime = 0;
    uint32_t fadeFinished = 0;
    std::vector<uint8_t> fileImage;             // the whole file
    std::unique_ptr<uint8_t[]> stagingBuffer;   // half a buffer + kCarryBufferSize
    std::unique_ptr<uint8_t[]> carryBuffer;     // kCarryBufferSize
    uint32_t fillOffset = 0;
    uint32_t lastPlayCursor = 0;
    int32_t decodedPosition = 0;  // stream bytes decoded; negative in a lead-in
    uint8_t lastFilledHalf = 0;   // 1 first, 2 second
    int32_t decodePosition = 0;   // Ogg: PCM frame; WAV: byte offset in the data
    int32_t carryCount = 0;
    int64_t leadInSilence = 0;    // bytes of silence still to write
    int64_t bytesPerSecond = 0;
    std::unique_ptr<AudioBuffer, AudioBufferReleaser> buffer;  // two seconds
    int32_t readCursor = 0;       // of the Ogg callbacks in the file image
    std::unique_ptr<KeptOggDecoder, KeptOggDecoderCloser> keptDecoder;  // Ogg, between fills
    std::unique_ptr<OggPcmCache, OggPcmCacheCloser> pcmCache;           // Ogg, as long as the image
    uint32_t fileSize = 0;
    // Ogg: the usable image stops at damaged pages, which decoding reaching its
    // end meets as a hole. Kept with the image (a resume opens only the part).
    bool endsInHole = false;
    // A decode that met a hole stops there and plays silence after it; the
    // position keeper reports the hole once the play reaches this position
    // (stream bytes, as the play position). Cleared with the playback.
    bool holeDecoded = false;
    int64_t holePosition = 0;
    const uint8_t* wavData = nullptr;  // into fileImage
    uint32_t wavDataSize = 0;
    uint32_t bufferSize = 0;
    PcmWaveFormat waveFormat;
};

// Stops the buffer: 1 when there was one to stop, else 0.
int StopSoundBuffer(SoundSource* source);
// Gives up the buffer and the decode buffers; the file image stays (pause).
void ReleaseSoundPlayback(SoundSource* source);
// Frees everything a load made and resets the start and loop-back positions.
// The caller sets the state.
void ReleaseSound(SoundSource* source);
