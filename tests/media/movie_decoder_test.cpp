// Movie files made with FFmpeg's encoders, decoded on the decoder's thread into
// a picture sink and a pull-driven audio device: every picture accounted for,
// the colours of the bars, the tone's level in the mix, and no thread or
// sound buffer left behind by a close at any moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "media/movie_decoder.h"
#include "platform/audio_device_internal.h"
#include "tests/media/audio_device_ptr.h"
#include "tests/support/bounded_waits.h"
#include "tests/support/test_paths.h"
#include "tools/lib/movie_writer.h"

namespace {

std::string WriteMovie(const std::string& name, const MovieWriterOptions& options) {
    const std::filesystem::path file = MakeTempDir("movie") / name;
    std::string error;
    EXPECT_TRUE(WriteMovieFile(file.string(), options, &error)) << error;
    return file.string();
}

// A movie of `pictures` pictures at 25 a second without sound.
std::string WriteSilentMovie(const std::string& name, int pictures, const char* videoCodec = "mpeg4") {
    MovieWriterOptions options;
    options.audioCodec = "";
    options.videoCodec = videoCodec;
    options.frameCount = pictures;
    options.framesPerSecond = 25;
    return WriteMovie(name, options);
}

// What the decoder's callbacks saw.
struct Sink {
    std::mutex lock;
    uint32_t pictures = 0;
    std::vector<uint8_t> last;
    int width = 0, height = 0;
    std::atomic<bool> ended{false};
    bool failed = false;

    MovieOutput Output(int32_t outWidth, int32_t outHeight, AudioDevice* audio) {
        MovieOutput o;
        o.width = outWidth;
        o.height = outHeight;
        o.audio = audio;
        o.showPicture = [this](MoviePicture& picture, int32_t, int32_t) {
            const FrameView p = picture.View();
            std::lock_guard g(lock);
            ++pictures;
            width = p.width;
            height = p.height;
            last.assign(p.pixels, p.pixels + static_cast<size_t>(p.pitch) * p.height);
        };
        o.ended = [this](bool f) {
            failed = f;
            ended = true;
        };
        return o;
    }
};

// Waits for a condition the decoder thread brings about; no clock is raced,
// the bound only keeps a broken decoder from hanging the test program.
template <class F>
bool WaitFor(F condition) {
    for (int i = 0; i < 60000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Plays the movie to its end through the null device, mixing only sound that
// the decoder has already written, so the mix never runs ahead of the file.
std::vector<int16_t> PlayThrough(MovieDecoder* decoder, AudioDevice* device, Sink& sink) {
    std::vector<int16_t> mix;
    uint64_t rendered = 0;
    std::vector<int16_t> chunk(2 * 1024);
    const auto giveUp = std::chrono::steady_clock::now() + kTestWaitLimit;
    while (!sink.ended.load()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "the movie did not end";
            break;
        }
        const MovieDecoderStats s = GetMovieDecoderStats(decoder);
        if (s.soundFramesWritten >= rendered + 1024 || s.soundComplete) {
            RenderAudioDevice(device, chunk.data(), 1024);
            mix.insert(mix.end(), chunk.begin(), chunk.end());
            rendered += 1024;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return mix;
}

double LeftRms(const std::vector<int16_t>& mix, size_t fromFrame, size_t toFrame) {
    double sum = 0;
    for (size_t i = fromFrame; i < toFrame; ++i) sum += double(mix[2 * i]) * mix[2 * i];
    return std::sqrt(sum / double(toFrame - fromFrame));
}

void ExpectBars(const std::vector<uint8_t>& bgra, int width, int height) {
    for (int bar = 0; bar < 4; ++bar) {
        const int x = width * bar / 4 + width / 8;
        const MovieBarColour want = MovieBarColourAt(x, width);
        const uint8_t* p = &bgra[(static_cast<size_t>(height / 2) * width + x) * 4];
        SCOPED_TRACE(bar);
        EXPECT_NEAR(p[0], want.b, 24);
        EXPECT_NEAR(p[1], want.g, 24);
        EXPECT_NEAR(p[2], want.r, 24);
        EXPECT_EQ(p[3], 255);
    }
}

TEST(MovieDecoder, PlaysEveryPictureAndTheToneReachesTheMixer) {
    MovieWriterOptions options;  // 64 x 48, 10 pictures at 10 per second, MPEG-4 and MP2
    const std::string file = WriteMovie("bars.avi", options);
    DevicePtr device(OpenAudioDevice(kAudioDeviceNull, 44100));
    MovieDecoder* decoder = nullptr;
    ASSERT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
    Sink sink;
    ASSERT_TRUE(StartMovieDecoder(decoder, sink.Output(128, 96, device.get())));
    const std::vector<int16_t> mix = PlayThrough(decoder, device.get(), sink);

    const MovieDecoderStats s = GetMovieDecoderStats(decoder);
    EXPECT_TRUE(s.hasVideo && s.hasAudio);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(s.picturesDecoded, 10u);
    // A picture is shown or, when the mix ran ahead of it, skipped; the last is always shown.
    EXPECT_EQ(s.picturesShown + s.picturesDropped, 10u);
    EXPECT_GE(s.picturesShown, 1u);
    {
        std::lock_guard g(sink.lock);
        EXPECT_EQ(sink.pictures, s.picturesShown);
        ASSERT_EQ(sink.width, 128);
        ASSERT_EQ(sink.height, 96);
        ExpectBars(sink.last, 128, 96);
    }
    // One second of a sine of amplitude 8000 (RMS 5657), at full volume.
    ASSERT_GE(mix.size() / 2, 44100u);
    EXPECT_NEAR(LeftRms(mix, 4410, 39690), 5657, 600);
    EXPECT_TRUE(device->buffers.empty() == false);  // the buffer lives until the close
    CloseMovieDecoder(decoder);
    EXPECT_TRUE(device->buffers.empty());
    EXPECT_EQ(RunningMovieDecoderThreads(), 0);
}

TEST(MovieDecoder, MovieVolumeLowersTheMix) {
    MovieWriterOptions options;
    options.videoCodec = "";
    const std::string file = WriteMovie("tone.mkv", options);
    DevicePtr device(OpenAudioDevice(kAudioDeviceNull, 44100));
    MovieDecoder* decoder = nullptr;
    ASSERT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
    Sink sink;
    MovieOutput output = sink.Output(0, 0, device.get());
    output.volume = -602;  // half the amplitude
    ASSERT_TRUE(StartMovieDecoder(decoder, output));
    const std::vector<int16_t> mix = PlayThrough(decoder, device.get(), sink);
    EXPECT_FALSE(GetMovieDecoderStats(decoder).hasVideo);
    EXPECT_EQ(sink.pictures, 0u);
    EXPECT_NEAR(LeftRms(mix, 4410, 39690), 5657 / 2.0, 400);
    CloseMovieDecoder(decoder);
}

TEST(MovieDecoder, WithoutSoundThePicturesFollowTheWallClock) {
    const std::string file = WriteSilentMovie("silent.mpg", 5, "mpeg1video");
    for (AudioDevice* audio : {static_cast<AudioDevice*>(nullptr)}) {
        MovieDecoder* decoder = nullptr;
        ASSERT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
        Sink sink;
        ASSERT_TRUE(StartMovieDecoder(decoder, sink.Output(64, 48, audio)));
        ASSERT_TRUE(WaitFor([&] { return sink.ended.load(); }));
        const MovieDecoderStats s = GetMovieDecoderStats(decoder);
        EXPECT_FALSE(s.hasAudio);
        EXPECT_EQ(s.picturesShown + s.picturesDropped, 5u);
        std::lock_guard g(sink.lock);
        ExpectBars(sink.last, 64, 48);
        CloseMovieDecoder(decoder);
    }
}

// Every picture is handed over from a buffer that starts on a 64-byte
// boundary, whatever its size: small ones come from the heap's 16-byte
// blocks, large ones from fresh mappings 16 bytes past a page start.
TEST(MovieDecoder, PicturesStartOn64ByteBoundaries) {
    const std::string file = WriteSilentMovie("aligned.avi", 3);
    const struct {
        int32_t width, height;
    } sizes[] = {{64, 48}, {33, 17}, {1, 1}, {129, 7}, {400, 300}, {1280, 720}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        MovieDecoder* decoder = nullptr;
        ASSERT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
        Sink sink;
        std::atomic<int> pictures{0}, misaligned{0};
        MovieOutput output = sink.Output(size.width, size.height, nullptr);
        output.showPicture = [&](MoviePicture& p, int32_t, int32_t) {
            ++pictures;
            if (reinterpret_cast<uintptr_t>(p.pixels.data()) % 64 != 0) ++misaligned;
        };
        ASSERT_TRUE(StartMovieDecoder(decoder, output));
        ASSERT_TRUE(WaitFor([&] { return sink.ended.load(); }));
        EXPECT_GE(pictures.load(), 1);
        EXPECT_EQ(misaligned.load(), 0);
        CloseMovieDecoder(decoder);
    }
}

// A receiver keeps each picture by taking its block and handing back one of
// its own: the decoder scales the next picture into that block when it is
// large enough, else into a new one, and every picture kept is whole. (The
// pictures follow the wall clock here: on a busy machine one that comes too
// late is dropped, so the test counts those handed over.)
TEST(MovieDecoder, ReceiverKeepsPicturesByTakingTheirBlocks) {
    const std::string file = WriteSilentMovie("taken.avi", 5);
    const struct {
        const char* name;
        size_t handedBack;  // bytes of the block the receiver gives for each picture
    } cases[] = {{"large enough", 64 * 48 * 4}, {"too small", 64 * 48 * 4 - 1}, {"none", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieDecoder* decoder = nullptr;
        ASSERT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
        Sink sink;
        std::mutex lock;
        std::vector<AlignedBlock> kept;
        const uint8_t* given = nullptr;
        int intoGiven = 0;
        MovieOutput output = sink.Output(64, 48, nullptr);
        output.showPicture = [&](MoviePicture& p, int32_t, int32_t) {
            std::lock_guard g(lock);
            if (given && p.pixels.data() == given) ++intoGiven;
            AlignedBlock mine = c.handedBack ? AlignedBlock(c.handedBack) : AlignedBlock();
            given = mine.data();
            swap(mine, p.pixels);
            kept.push_back(std::move(mine));
        };
        ASSERT_TRUE(StartMovieDecoder(decoder, output));
        ASSERT_TRUE(WaitFor([&] { return sink.ended.load(); }));
        const MovieDecoderStats s = GetMovieDecoderStats(decoder);
        CloseMovieDecoder(decoder);
        std::lock_guard g(lock);
        EXPECT_EQ(s.picturesShown + s.picturesDropped, 5u);
        ASSERT_EQ(kept.size(), s.picturesShown);
        ASSERT_GE(kept.size(), 2u) << "the first and the last picture are always handed over";
        // (A block too small is freed, and a new one may come at its address.)
        if (c.handedBack == 64 * 48 * 4) {
            EXPECT_EQ(intoGiven, static_cast<int>(kept.size()) - 1);
        }
        for (const AlignedBlock& picture : kept) {
            ASSERT_GE(picture.size(), size_t{64} * 48 * 4);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(picture.data()) % 64, 0u);
            ExpectBars(std::vector<uint8_t>(picture.data(), picture.data() + picture.size()), 64, 48);
        }
    }
}

// A movie's scaled pictures go into the block the movie before it used, even
// when other memory was taken in between: a block fresh from the system would
// fault on each of its pages as the first picture is written.
TEST(MovieDecoder, NextMovieScalesIntoTheBlockOfTheLastOne) {
    const std::string file = WriteSilentMovie("reuse.avi", 2);
    auto firstPictureOf = [&](int32_t width, int32_t height) {
        MovieDecoder* decoder = nullptr;
        EXPECT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
        Sink sink;
        std::atomic<const uint8_t*> first{nullptr};
        MovieOutput output = sink.Output(width, height, nullptr);
        output.showPicture = [&](MoviePicture& p, int32_t, int32_t) {
            const uint8_t* none = nullptr;
            first.compare_exchange_strong(none, p.pixels.data());
        };
        EXPECT_TRUE(StartMovieDecoder(decoder, output));
        EXPECT_TRUE(WaitFor([&] { return sink.ended.load(); }));
        CloseMovieDecoder(decoder);
        return first.load();
    };
    const uint8_t* block = firstPictureOf(1280, 720);
    ASSERT_NE(block, nullptr);
    // What the engine allocates meanwhile may take the memory a freed block leaves.
    std::vector<uint8_t> other(size_t{1280} * 720 * 4, 1);
    EXPECT_EQ(firstPictureOf(1280, 720), block);
    EXPECT_EQ(firstPictureOf(640, 360), block);  // a smaller picture fits in it
}

// How files store their sound against their pictures: in the order of their
// times, sound a good 0.3 s ahead of the pictures of its moment, or behind.
struct Interleaving {
    const char* name;
    double soundLagSeconds;
};
constexpr Interleaving kInterleavings[] = {{"in time order", 0}, {"sound first", -0.3}, {"pictures first", 0.3}};

// The first picture is due at once: it has been handed over when the start
// returns, before the decoder fills its queue of pictures and its half second
// of sound, and before it reads ahead to a sound stored after the pictures:
// what it decoded by then is the first picture alone. The mixer never runs
// here, so the sound clock stays at the start and no later picture falls due.
TEST(MovieDecoder, FirstPictureGoesOutBeforeTheQueueIsFilled) {
    for (const Interleaving& layout : kInterleavings) {
        SCOPED_TRACE(layout.name);
        MovieWriterOptions options;
        options.framesPerSecond = 30;
        options.frameCount = 60;
        options.soundLagSeconds = layout.soundLagSeconds;
        const std::string file = WriteMovie("first.avi", options);
        DevicePtr device(OpenAudioDevice(kAudioDeviceNull, 44100));
        MovieDecoder* decoder = nullptr;
        ASSERT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
        std::atomic<int64_t> decodedAtFirst{-1};
        std::atomic<bool> shown{false};
        MovieOutput output;
        output.width = 64;
        output.height = 48;
        output.audio = device.get();
        output.showPicture = [&](MoviePicture&, int32_t, int32_t) {
            if (!shown.exchange(true)) decodedAtFirst = GetMovieDecoderStats(decoder).picturesDecoded;
        };
        ASSERT_TRUE(StartMovieDecoder(decoder, output));
        EXPECT_TRUE(shown.load()) << "no picture when the start returned";
        ASSERT_TRUE(WaitFor([&] { return decodedAtFirst.load() >= 0; }));
        EXPECT_GE(decodedAtFirst.load(), 1);
        EXPECT_LE(decodedAtFirst.load(), 2) << "one picture, or two where the file puts the second before any sound";
        // Left alone, it decodes ahead as before.
        ASSERT_TRUE(WaitFor([&] { return GetMovieDecoderStats(decoder).picturesDecoded >= 3; }));
        EXPECT_EQ(GetMovieDecoderStats(decoder).picturesShown, 1u);
        CloseMovieDecoder(decoder);
        EXPECT_EQ(RunningMovieDecoderThreads(), 0);
    }
}

// Whichever stream a file stores first, every picture after the first waits
// for the sound to reach its time (the mixer here consumes only sound already
// written, so a picture shown early would be seen), and the whole tone plays.
TEST(MovieDecoder, PicturesFollowTheSoundWhicheverStreamComesFirst) {
    for (const Interleaving& layout : kInterleavings) {
        SCOPED_TRACE(layout.name);
        MovieWriterOptions options;
        options.framesPerSecond = 20;
        options.frameCount = 20;
        options.soundLagSeconds = layout.soundLagSeconds;
        const std::string file = WriteMovie("sync.avi", options);
        DevicePtr device(OpenAudioDevice(kAudioDeviceNull, 44100));
        MovieDecoder* decoder = nullptr;
        ASSERT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
        // The sound frames the mixer had consumed as each picture went out. The
        // mixer wakes the decoder as it passes a picture's time, so a picture
        // may go out while a render is still under way: its count is read once
        // that render is done.
        std::mutex lock, rendering;
        std::vector<uint64_t> consumedAtPicture;
        std::atomic<uint64_t> consumed{0};
        Sink sink;
        MovieOutput output = sink.Output(64, 48, device.get());
        output.showPicture = [&](MoviePicture&, int32_t, int32_t) {
            std::lock_guard g(lock);
            std::lock_guard r(rendering);
            consumedAtPicture.push_back(consumed.load());
        };
        ASSERT_TRUE(StartMovieDecoder(decoder, output));
        std::vector<int16_t> mix;
        std::vector<int16_t> chunk(2 * 441);
        const auto giveUp = std::chrono::steady_clock::now() + kTestWaitLimit;
        while (!sink.ended.load()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "the movie did not end";
                break;
            }
            const MovieDecoderStats s = GetMovieDecoderStats(decoder);
            if (s.soundFramesWritten >= consumed.load() + 441 || s.soundComplete) {
                {
                    std::lock_guard r(rendering);
                    RenderAudioDevice(device.get(), chunk.data(), 441);
                    consumed += 441;
                }
                mix.insert(mix.end(), chunk.begin(), chunk.end());
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        const MovieDecoderStats s = GetMovieDecoderStats(decoder);
        EXPECT_EQ(s.picturesShown + s.picturesDropped, 20u);
        std::lock_guard g(lock);
        ASSERT_EQ(consumedAtPicture.size(), s.picturesShown);
        // The n-th picture shown is picture n or a later one (late ones are skipped).
        for (size_t n = 1; n < consumedAtPicture.size(); ++n)
            EXPECT_GE(consumedAtPicture[n], n * 44100 / 20) << "picture " << n << " went out before its time";
        ASSERT_GE(mix.size() / 2, 44100u);
        EXPECT_NEAR(LeftRms(mix, 4410, 39690), 5657, 600);
        CloseMovieDecoder(decoder);
    }
}

// The sound clock moves only as the mixer mixes, and the mixer wakes the
// decoder when it reaches the next picture's time: while it stands still the
// decoder sleeps, instead of waking every few milliseconds to find the clock
// where it was. (The bound allows a look a second, however long the pause.)
TEST(MovieDecoder, WithSoundTheThreadSleepsWhileTheMixerStandsStill) {
    MovieWriterOptions options;
    options.framesPerSecond = 25;
    options.frameCount = 25;
    const std::string file = WriteMovie("still.avi", options);
    DevicePtr device(OpenAudioDevice(kAudioDeviceNull, 44100));
    MovieDecoder* decoder = nullptr;
    ASSERT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
    Sink sink;
    ASSERT_TRUE(StartMovieDecoder(decoder, sink.Output(64, 48, device.get())));
    ASSERT_TRUE(WaitFor([&] { return GetMovieDecoderStats(decoder).sleeps >= 1; }));
    const auto asleep = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asleep).count();
    const MovieDecoderStats s = GetMovieDecoderStats(decoder);
    EXPECT_LE(s.sleeps, 2 + static_cast<uint32_t>(seconds)) << "over " << seconds << " s";
    EXPECT_EQ(s.picturesShown, 1u);
    // Once the mixer moves on, so do the pictures.
    PlayThrough(decoder, device.get(), sink);
    const MovieDecoderStats end = GetMovieDecoderStats(decoder);
    EXPECT_EQ(end.picturesShown + end.picturesDropped, 25u);
    CloseMovieDecoder(decoder);
}

TEST(MovieDecoder, RefusesWhatItCannotPlay) {
    const std::filesystem::path dir = MakeTempDir("movie-bad");
    std::ofstream(dir / "garbage.avi", std::ios::binary) << std::string(5000, '\x5a');
    std::ofstream(dir / "empty.mpg", std::ios::binary);
    std::string error;
    ASSERT_TRUE(WriteMovieHeaderOnly((dir / "huge.nut").string(), 40000, 40000, &error)) << error;
    ASSERT_TRUE(WriteMovieHeaderOnly((dir / "wide.nut").string(), 9000, 16, &error)) << error;
    const struct {
        const char* name;
        int status;
    } cases[] = {
        {"missing.avi", kMovieNotReadable}, {"garbage.avi", kMovieNotReadable}, {"empty.mpg", kMovieNotReadable},
        {"huge.nut", kMovieTooLarge},       {"wide.nut", kMovieTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieDecoder* decoder = reinterpret_cast<MovieDecoder*>(1);
        EXPECT_EQ(OpenMovieDecoder((dir / c.name).string(), &decoder), c.status);
        EXPECT_EQ(decoder, nullptr);
    }
    // An output larger than any picture the decoder makes is refused at the start.
    MovieDecoder* decoder = nullptr;
    ASSERT_EQ(OpenMovieDecoder(WriteMovie("ok.avi", MovieWriterOptions{}), &decoder), kMovieOpened);
    Sink sink;
    EXPECT_FALSE(StartMovieDecoder(decoder, sink.Output(kMaxMoviePictureSide + 1, 10, nullptr)));
    CloseMovieDecoder(decoder);
    EXPECT_EQ(RunningMovieDecoderThreads(), 0);
}

TEST(MovieDecoder, TruncatedMovieEndsAfterWhatCouldBeRead) {
    MovieWriterOptions options;
    options.frameCount = 20;
    options.width = 160;
    options.height = 120;
    const std::string whole = WriteMovie("whole.avi", options);
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string cut = whole + ".cut.avi";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    MovieDecoder* decoder = nullptr;
    ASSERT_EQ(OpenMovieDecoder(cut, &decoder), kMovieOpened);
    Sink sink;
    ASSERT_TRUE(StartMovieDecoder(decoder, sink.Output(80, 60, nullptr)));
    ASSERT_TRUE(WaitFor([&] { return sink.ended.load(); }));
    const MovieDecoderStats s = GetMovieDecoderStats(decoder);
    EXPECT_GT(s.picturesDecoded, 0u);
    EXPECT_LT(s.picturesDecoded, 20u);
    CloseMovieDecoder(decoder);
}

TEST(MovieDecoder, CloseAtAnyMomentLeavesNoThreadOrSoundBuffer) {
    MovieWriterOptions options;
    options.frameCount = 100;  // ten seconds: every close comes long before the end
    options.width = 320;
    options.height = 240;
    const std::string file = WriteMovie("long.avi", options);
    DevicePtr device(OpenAudioDevice(kAudioDeviceNull, 44100));
    for (int picturesFirst : {0, 1, 3}) {
        SCOPED_TRACE(picturesFirst);
        MovieDecoder* decoder = nullptr;
        ASSERT_EQ(OpenMovieDecoder(file, &decoder), kMovieOpened);
        Sink sink;
        ASSERT_TRUE(StartMovieDecoder(decoder, sink.Output(320, 240, device.get())));
        // The mix moves on half a picture at a time, only as far as the test
        // lets it: never past the sound written, and only once every picture
        // due so far was handed out. The sound is written seconds ahead of
        // the pictures, so a mix that followed the sound alone would race past
        // a decoder slowed by a busy machine and have every picture dropped.
        // The decoder is caught between pictures, or in the middle of one.
        const uint64_t framesPerPicture = 44100 / options.framesPerSecond;
        std::vector<int16_t> chunk(2 * 2205);
        uint64_t mixed = 0;
        ASSERT_TRUE(WaitFor([&] {
            const MovieDecoderStats stats = GetMovieDecoderStats(decoder);
            const uint64_t handedOut = uint64_t{stats.picturesShown} + stats.picturesDropped;
            if (stats.soundFramesWritten >= mixed + 2205 && handedOut > mixed / framesPerPicture) {
                RenderAudioDevice(device.get(), chunk.data(), 2205);
                mixed += 2205;
            }
            return stats.picturesShown >= static_cast<uint32_t>(picturesFirst);
        }));
        StopMovieDecoder(decoder);
        StopMovieDecoder(decoder);
        CloseMovieDecoder(decoder);
        EXPECT_FALSE(sink.ended.load());
        EXPECT_EQ(RunningMovieDecoderThreads(), 0);
        EXPECT_TRUE(device->buffers.empty());
    }
}

}  // namespace
