// The engine-wide sound state and releasing what a sound holds.
#include "media/sound_source.h"

// Null when sound is off; the buffer calls below then do nothing.
AudioDevice* gDirectSound = nullptr;
std::atomic<uint8_t> gSoundEnabled{0};
std::atomic<uint8_t> gSoundsPaused{0};

int StopSoundBuffer(SoundSource* source) {
    if (!gDirectSound || !source->buffer) return 0;
    StopAudioBuffer(source->buffer.get());
    return 1;
}

// Stops the buffer before freeing it; the hole marks go with the playback, so the next one starts
// without them.
void ReleaseSoundPlayback(SoundSource* source) {
    StopSoundBuffer(source);
    source->buffer.reset();
    source->stagingBuffer.reset();
    source->carryBuffer.reset();
    source->keptDecoder.reset();
    source->holeDecoded = false;
    source->holePosition = 0;
}

void ReleaseSound(SoundSource* source) {
    ReleaseSoundPlayback(source);
    // A fresh vector gives back the memory, which clear() would keep; wavData points into it, so
    // it is cleared too.
    source->fileImage = std::vector<uint8_t>();
    source->pcmCache.reset();
    source->fileSize = 0;
    source->endsInHole = false;
    source->wavData = nullptr;
    source->wavDataSize = 0;
    source->startPosition = 0;
    source->loopBackPosition = 0;
}
