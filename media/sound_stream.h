// Loading, decoding and streaming one sound into its two-second buffer.
//
// A sound plays from a looping buffer of two one-second halves; the sound
// thread refills each half once the write cursor has left it. Ogg Vorbis files
// are decoded from the in-memory file image (the decoder is opened, positioned
// and cleared again for every half, so no decoder lives between cycles); WAV
// files are copied as they are. All of it runs on the sound thread under
// EngineLock. Results are 0 or a negative code that stops the sound engine.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media/sound_source.h"

struct OggVorbis_File;

// A hole in the Ogg data (damaged pages) met by the play.
inline constexpr int kSoundDataHole = -90001;

// The decoder's callbacks over a SoundSource's file image.
size_t ReadOggFromMemory(void* destination, size_t size, size_t count, void* source);
int SeekOggInMemory(void* source, int64_t offset, int whence);
int CloseOggInMemory(void* source);
long TellOggInMemory(void* source);

// Writes the built-in silent clip (kSilentClipSize bytes) to `out`.
void BuildSilentClip(uint8_t* out);

// Reads the sound's file (or takes the silent clip for its order key) and opens
// the stream: 0, -1010 (an image is already loaded), -1020 (unreadable) or an
// open code.
int LoadSoundData(SoundSource* source, int32_t orderKey);
// Opens the stream by kind; 0 without sound or for another kind.
int OpenSoundStream(SoundSource* source);
int OpenOggStream(SoundSource* source);
int OpenWaveStream(SoundSource* source);

// The first "fmt " chunk (at least 14 bytes) and "data" chunk of a RIFF WAVE
// image, every read bounded by the image; a data chunk running past the image
// is cut at its end. 1, or 0 when the image is no WAVE or its format is short.
int FindWaveChunks(const uint8_t* image, uint32_t imageSize, const uint8_t** format,
                   const uint8_t** data, uint32_t* dataSize);

// Positions the stream at `ms` (clamped to 10 ms before the end; negative
// values become lead-in silence). Always 0: an Ogg failure shows at the next fill.
int SeekSoundStream(SoundSource* source, int32_t ms);
int SeekOggFromStart(SoundSource* source, int32_t ms);
int SeekOggStream(SoundSource* source, int32_t ms, OggVorbis_File* decoder);
int SeekWaveStream(SoundSource* source, int32_t ms);

// Decodes one second into the staging buffer and writes it at the fill offset.
int FillSoundHalf(SoundSource* source);
int FillOggHalf(SoundSource* source);
int FillWaveHalf(SoundSource* source);
// One second into the staging buffer: bytes placed, or a negative code.
int DecodeOggHalf(OggVorbis_File* decoder, SoundSource* source);
int CopyWaveHalf(SoundSource* source);
int WriteSoundBufferHalf(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, const uint8_t* data);

// The per-sound steps of the sound thread's walks over the tree. A sound counts
// as paused when its own byte or gSoundsPaused is set, or when it has given up
// its buffer for a pause (its pause time is set).
//
// Advances the play position from the play cursor and counts loop ends; after
// the last loop the sound is released and goes idle. 0, -310, -320, or
// kSoundDataHole once the play has reached a hole that the decode met.
int UpdateSoundPosition(SoundSource* source);
// Fills the half the write cursor has left. 0, -330, -340 or a fill's code.
int RefillSoundBuffer(SoundSource* source);
// Moves a running fade (states 2 and 4) to the time `now` (ms). Returns 1 with
// the new volume in *volume when the caller must apply it to the node's
// buffers; the sound's volume field is already stored. A finished fade-in
// becomes state 3; a finished fade-out resets the volumes, releases the sound
// and makes it idle.
int UpdateSoundFade(SoundSource* source, uint32_t now, int32_t* volume);

// The buffer level of a volume 0..256: 4000 x log10(v / 256) hundredths of a
// dB, truncated, held within -10000..0; 0 or less is -10000.
int32_t VolumeToBufferLevel(int32_t volume);
// The buffer pan of a pan 0..512 (other values count as 256).
int32_t PanToBufferPan(int32_t pan);
// The buffer frequency of a factor 0..512 (others count as 256) at `rate` Hz.
uint32_t FrequencyOfFactor(uint32_t rate, int32_t factor);
// Applies the pan to the sound's buffer: 1, or 0 without a device or buffer.
int SetBufferPan(SoundSource* source, int32_t pan);
// Applies the frequency factor to the buffer when there is one. 1.
int ApplySoundFrequency(SoundSource* source, int32_t factor);
