// The engine's audio output: one device that mixes any number of looping
// secondary buffers into a stereo 16-bit stream.
//
// A buffer is a ring of PCM bytes in its own format (8- or 16-bit, one or two
// channels, any rate from 100 to 200000 Hz). The sound code writes into it
// through Lock and Unlock, plays it looping and reads its cursors; the device's
// mixer reads it at the buffer's frequency, resamples it to the device rate and
// applies its volume (hundredths of a dB, -10000..0) and pan (-10000 left ..
// 10000 right). The play cursor is where the mixer will read next; the write
// cursor equals it, since everything before it has been consumed and the bytes
// after it are free to rewrite once they have been played.
//
// Every function may be called from any thread. The mixer holds its own lock
// only while it touches buffer state (a few microseconds per device period);
// the engine's lock is never taken here, so the audio callback never waits for
// a sound-thread cycle. Lock order: the engine's lock may be held when calling
// in, never the reverse.
#pragma once
#include <cstdint>

// The PCM format record of a sound stream.
struct PcmWaveFormat {
    uint16_t formatTag = 0;        // 1 = PCM
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t avgBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

struct AudioDevice;
struct AudioBuffer;

enum AudioDeviceKind : uint8_t {
    kAudioDeviceSystem = 0,  // the host's sound output
    kAudioDeviceNull = 1,    // mixes only when RenderAudioDevice is called
};

inline constexpr int32_t kAudioVolumeMin = -10000;  // silent
inline constexpr int32_t kAudioVolumeMax = 0;
inline constexpr int32_t kAudioPanLeft = -10000;    // right channel silent
inline constexpr int32_t kAudioPanRight = 10000;    // left channel silent
inline constexpr uint32_t kAudioFrequencyMin = 100;
inline constexpr uint32_t kAudioFrequencyMax = 200000;
// The frames the system device mixes at a time: what it asks of the host's
// output per callback (about 46 ms at 44.1 kHz), so the play cursors of its
// buffers move in steps of about this size. A sound server keeps about one
// period queued: with half of it, a mixing thread woken a little late on a busy
// machine left the server with nothing to play and the sound paused. (Clocks
// that must move more finely read GetAudioBufferClock.)
inline constexpr uint32_t kAudioDevicePeriodFrames = 2048;

// Opens a device mixing at `rate` Hz (the system device may settle on another
// rate; see GetAudioDeviceRate). nullptr when there is no sound output.
AudioDevice* OpenAudioDevice(AudioDeviceKind kind, uint32_t rate = 44100);
// Stops the output and frees the device. Buffers still alive keep working as
// silent rings; release them as usual.
void CloseAudioDevice(AudioDevice* device);
uint32_t GetAudioDeviceRate(const AudioDevice* device);
// Mixes the next `frames` stereo frames (interleaved 16-bit) and advances every
// playing buffer. The system device calls it from its callback; tests call it
// on a null device.
void RenderAudioDevice(AudioDevice* device, int16_t* out, uint32_t frames);
// Seconds on a steady clock, for the estimate of GetAudioBufferClock.
using AudioDeviceClock = double (*)();
// The clock a null device times its mixes by (none: no estimate, the default);
// the system device uses the steady clock. For tests that step the time.
void SetAudioDeviceClock(AudioDevice* device, AudioDeviceClock clock);

// A new stopped buffer of `bytes` bytes (a whole number of frames) filled with
// silence (0x80 for 8-bit samples, 0 for 16-bit), cursors at 0, full volume,
// centre pan, frequency = the format's rate. nullptr for a format it cannot
// play (not PCM, not 8/16-bit, not 1/2 channels, a block align that does not
// match, a rate out of range) or a size that is not a positive number of frames.
AudioBuffer* CreateAudioBuffer(AudioDevice* device, uint32_t bytes, const PcmWaveFormat& format);
// Takes the buffer out of the mix and frees it. nullptr does nothing.
void ReleaseAudioBuffer(AudioBuffer* buffer);
// For owners that hold a buffer in a std::unique_ptr.
struct AudioBufferReleaser {
    void operator()(AudioBuffer* buffer) const { ReleaseAudioBuffer(buffer); }
};

// Gives `bytes` bytes from `offset` as one or two regions of the ring: the
// second is non-empty only when the span runs past the end and wraps to the
// start. Fails for an offset outside the buffer, a byte count of 0 or above the
// size, or a buffer that is already locked.
bool LockAudioBuffer(AudioBuffer* buffer, uint32_t offset, uint32_t bytes,
                     void** region1, uint32_t* bytes1, void** region2, uint32_t* bytes2);
// Hands the regions back (byte counts may be smaller than locked). Fails for
// regions that are not the ones the lock gave.
bool UnlockAudioBuffer(AudioBuffer* buffer, void* region1, uint32_t bytes1, void* region2, uint32_t bytes2);

// Plays looping from the current position.
bool PlayAudioBuffer(AudioBuffer* buffer);
// Stops; the position stays.
bool StopAudioBuffer(AudioBuffer* buffer);
// Byte offsets (whole frames) of the play and write cursors.
bool GetAudioBufferPosition(AudioBuffer* buffer, uint32_t* playCursor, uint32_t* writeCursor);
// The frames the buffer has played since it was made: every whole frame its
// play cursor has passed, counted on over each lap of the ring. An owner that
// looks only now and then (a thread kept from running for longer than the
// ring lasts) still learns how far its sound has got, where the cursor alone
// would hide each lap it missed.
bool GetAudioBufferPlayedFrames(AudioBuffer* buffer, uint64_t* frames);
// A buffer's frames played, and between two mixes the frames it goes on to play
// as the time since the last one passes: the mixer moves a period at a time,
// the sound it hands out plays a frame at a time.
struct AudioBufferClock {
    uint64_t played = 0;    // as GetAudioBufferPlayedFrames
    uint64_t estimate = 0;  // played, plus the frames the time since the last mix gives at the buffer's rate
    uint64_t most = 0;      // what the estimate can reach before the next mix: played plus the last mix's frames
};
// The estimate never goes back and never passes `most`; on a null device
// without a clock (see SetAudioDeviceClock) all three are the frames played.
bool GetAudioBufferClock(AudioBuffer* buffer, AudioBufferClock* clock);
// Volume in hundredths of a dB, held within -10000..0; -10000 is silence.
bool SetAudioBufferVolume(AudioBuffer* buffer, int32_t hundredthsDb);
// Pan in hundredths of a dB: the channel away from the pan side is lowered by
// |pan|; held within -10000..10000, where the ends silence one channel. A mono
// buffer plays on both channels before the pan.
bool SetAudioBufferPan(AudioBuffer* buffer, int32_t pan);
// Playback rate in Hz; false (and no change) outside 100..200000.
bool SetAudioBufferFrequency(AudioBuffer* buffer, uint32_t hz);

// Called on the mixing thread, with the device's lock held: it may only
// signal its owner (set a flag, wake a thread), never call into the device.
using AudioBufferNotify = void (*)(void* context);
// Asks for `notify(context)` once the buffer's played frames (see
// GetAudioBufferPlayedFrames) reach `playedFrames`, so an owner that waits for
// its sound to reach a point sleeps until the mixer gets there instead of
// looking again and again. It fires once; a new request replaces the last, a
// null `notify` cancels it, and none fires once the buffer is released. False,
// and nothing asked, when the count is there already.
bool NotifyAudioBufferAt(AudioBuffer* buffer, uint64_t playedFrames, AudioBufferNotify notify, void* context);
