/*
 * Builds test sounds and plays them the way the engine does. MakeSignal and EncodeOgg produce Ogg
 * Vorbis fixtures, and DecodeOggStraight decodes them from memory through vorbisfile as a
 * reference. SoundHarness points the engine's device globals at a null device for its lifetime; a
 * sound goes through Open, then Start, then PlayFor. SoundTreeTest swaps its own root into
 * gSoundTreeRoot in SetUp and restores it in TearDown, after freeing every node below it. Each
 * cycle renders output, moves the fake clock on by the same span, then runs one sound cycle under
 * the engine lock.
 */
#include "tests/media/sound_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#undef OV_EXCLUDE_STATIC_CALLBACKS

#include "core/engine_state.h"
#include "core/tree_roots.h"
#include "media/sound_queue_handlers.h"
#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "media/sound_stream.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "tools/lib/ogg_encoder.h"

// A linear congruential generator yields the noise. x >> 8 keeps 24 bits, and dividing by 8388608
// maps them into [0, 2), so subtracting 1 gives [-1, 1). The 0.7/0.3 smoothing weights sum to 1,
// which keeps every sample within ±amplitude.
std::vector<float> MakeSignal(int channels, long frames, float amplitude, uint32_t seed) {
    std::vector<float> out(static_cast<size_t>(channels * frames));
    uint32_t x = seed * 2654435761u + 12345;
    float smooth = 0;
    for (float& s : out) {
        x = x * 1664525u + 1013904223u;
        // Low-passed noise: the encoder keeps it well, and it has no period.
        smooth = 0.7f * smooth + 0.3f * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
        s = amplitude * smooth;
    }
    return out;
}

std::vector<uint8_t> EncodeOgg(int channels, long rate, const std::vector<float>& samples, int serial) {
    // An empty encode fails the calling test but is still returned, so the caller must cope with
    // an empty image.
    std::vector<uint8_t> out = EncodeOggVorbis(channels, rate, samples, 0.4f, serial);
    EXPECT_FALSE(out.empty());
    return out;
}

namespace {

// A read cursor over a byte vector it does not own; the vector must outlive the decoder that reads
// it.
struct MemoryFile {
    const std::vector<uint8_t>* data;
    size_t at = 0;
};

size_t MemRead(void* out, size_t size, size_t count, void* src) {
    auto* f = static_cast<MemoryFile*>(src);
    // The read is clamped to the bytes left, so at the end it returns 0, which vorbisfile treats
    // as end of stream.
    const size_t n = std::min(size * count, f->data->size() - f->at);
    std::memcpy(out, f->data->data() + f->at, n);
    f->at += n;
    return n;
}
int MemSeek(void* src, ogg_int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(src);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(f->at)
                                                                      : static_cast<int64_t>(f->data->size());
    const int64_t to = base + offset;
    // A target outside [0, size] is refused with -1 and leaves the cursor where it was.
    if (to < 0 || to > static_cast<int64_t>(f->data->size())) return -1;
    f->at = static_cast<size_t>(to);
    return 0;
}
long MemTell(void* src) { return static_cast<long>(static_cast<MemoryFile*>(src)->at); }

}  // namespace

std::vector<int16_t> DecodeOggStraight(const std::vector<uint8_t>& image) {
    MemoryFile file{&image};
    OggVorbis_File vf;
    std::vector<int16_t> out;
    // The close callback is null, so ov_clear leaves the memory file alone.
    const ov_callbacks callbacks = {MemRead, MemSeek, nullptr, MemTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) {
        ADD_FAILURE() << "the reference decoder cannot open the fixture";
        return out;
    }
    char buffer[4096];
    int bitstream = 0;
    for (;;) {
        // Requests little-endian, 2-byte, signed samples. got counts bytes, so got / 2 samples are
        // appended.
        const long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &bitstream);
        if (got <= 0) break;
        const size_t at = out.size();
        out.resize(at + got / 2);
        std::memcpy(out.data() + at, buffer, static_cast<size_t>(got));
    }
    ov_clear(&vf);
    return out;
}

std::vector<int16_t> Ramp16(size_t count) {
    std::vector<int16_t> out(count);
    // Results fall in -30000..29999; i = 0 gives 13 - 30000 = -29987, and i = 1 gives 7932 - 30000
    // = -22068.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>((i * 7919 + 13) % 60000 - 30000);
    return out;
}

// Sets engine globals, so only one harness may be alive at a time.
SoundHarness::SoundHarness(uint32_t deviceRate) : device_(OpenAudioDevice(kAudioDeviceNull, deviceRate)) {
    gDirectSound = device_;
    gSoundEnabled = 1;
    gSoundsPaused = 0;
}

SoundHarness::~SoundHarness() {
    gDirectSound = nullptr;
    gSoundEnabled = 0;
    CloseAudioDevice(device_);
}

int SoundHarness::Open(SoundSource& source, SoundKind kind, std::vector<uint8_t> image) {
    source.kind = kind;
    source.fileImage = std::move(image);
    source.fileSize = static_cast<uint32_t>(source.fileImage.size());
    source.frequencyFactor = 256;
    return OpenSoundStream(&source);
}

int SoundHarness::Start(SoundSource& source) {
    // A start at or past the end falls back to 0.
    if (source.startPosition >= source.endPosition) source.startPosition = 0;
    SeekSoundStream(&source, source.startPosition);
    // Resets the play and fill bookkeeping to that of a fresh play before the first half is
    // filled.
    source.playPosition = source.decodedPosition;
    source.lastPlayCursor = 0;
    source.lastFilledHalf = 1;
    source.fillOffset = 0;
    if (const int r = FillSoundHalf(&source); r < 0) return r;
    // A missing buffer or a refused play gives -1.
    if (!source.buffer || !PlayAudioBuffer(source.buffer.get())) return -1;
    source.state = kSoundPlaying;
    if (const int r = UpdateSoundPosition(&source); r < 0) return r;
    return RefillSoundBuffer(&source);
}

std::vector<int16_t> SoundHarness::PlayFor(SoundSource& source, uint32_t frames) {
    // rate / 50 is 20 ms of frames; at 44100 Hz that is 882. The output holds two samples per
    // frame.
    const uint32_t step = GetAudioDeviceRate(device_) / 50;
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    for (uint32_t at = 0; at < frames; at += step) {
        const uint32_t n = std::min(step, frames - at);
        RenderAudioDevice(device_, out.data() + 2 * static_cast<size_t>(at), n);
        lastError = UpdateSoundPosition(&source);
        // The refill runs only when the position step returned 0; a positive result skips it but
        // keeps rendering.
        if (lastError == 0) lastError = RefillSoundBuffer(&source);
        if (lastError < 0) break;
    }
    return out;
}

namespace {
void FreeChildren(TreeNode* parent) {
    // Depth-first: grandchildren are freed first, and each node's SoundSource is deleted before
    // the node is unlinked and freed.
    while (TreeNode* child = parent->firstChild) {
        FreeChildren(child);
        delete SoundSourceOf(child);
        UnlinkTreeNode(child);
        FreeTreeNode(child);
    }
}
}  // namespace

void SoundTreeTest::SetUp() {
    engineRoot_ = gSoundTreeRoot;
    gSoundTreeRoot = &root_;
    gQuitRequested = 0;
    gSoundsPaused = 0;
    // Resetting the queue here and in TearDown keeps commands from running across tests.
    InitSoundCommandQueue(kSoundCommandHandlerTable);
    StartFakeClock(10000);
}

void SoundTreeTest::TearDown() {
    InitSoundCommandQueue(kSoundCommandHandlerTable);
    FreeChildren(&root_);
    gSoundTreeRoot = engineRoot_;
    gQuitRequested = 0;
    gSoundsPaused = 0;
    ResetClock();
}

TreeNode* SoundTreeTest::Make(const char* path, uint8_t kind, int64_t orderKey) {
    TreeNode* node = CreateTreeNode(&root_, path, kind, orderKey);
    EXPECT_TRUE(node);
    EXPECT_TRUE(CreateSoundSource(node));
    return node;
}

TreeNode* SoundTreeTest::MakeClipSound() {
    TreeNode* node = Make("clip", kNodeLeaf, kRootSoundOrderKey);
    std::strcpy(SoundSourceOf(node)->fileName, " ");
    SoundSourceOf(node)->kind = kSoundKindWave;
    return node;
}

SoundSource* SoundTreeTest::Play(TreeNode* node, int16_t level, double seconds) {
    SoundSource* s = SoundSourceOf(node);
    // 2 * 44100 * seconds samples; the default 2.0 gives 176400, every one equal to level.
    const std::vector<int16_t> samples(static_cast<size_t>(2 * 44100 * seconds), level);
    EXPECT_EQ(harness_.Open(*s, kSoundKindWave, MakeWav(2, 16, 44100, Pcm16(samples))), 0);
    EXPECT_EQ(harness_.Start(*s), 0);
    return s;
}

std::vector<int16_t> SoundTreeTest::Cycle(uint32_t frames) {
    std::vector<int16_t> out;
    EXPECT_EQ(TryCycle(&out, frames), 0);
    return out;
}

int SoundTreeTest::TryCycle(std::vector<int16_t>* out, uint32_t frames) {
    const size_t at = out->size();
    out->resize(at + 2 * static_cast<size_t>(frames));
    RenderAudioDevice(harness_.device(), out->data() + at, frames);
    // Integer milliseconds: 882 frames at 44100 Hz advance the clock by 20.
    AdvanceFakeClock(frames * 1000 / GetAudioDeviceRate(harness_.device()));
    EngineLockGuard lock;
    return RunSoundCycle();
}

bool SoundTreeTest::Run(TreeNode* node, uint8_t code, int32_t parameter, const char* name, int cycles) {
    const int entry = PostSoundCommand(node, code, parameter, name);
    for (int i = 0; i < cycles; ++i) {
        Cycle();
        // The done flag is checked after each cycle; false means the command was not handled
        // within cycles.
        if (gSoundCommandQueue.done[entry].load() == kSoundCommandDone) return true;
    }
    return false;
}
