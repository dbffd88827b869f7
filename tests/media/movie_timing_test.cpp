// Which picture the movie decoder hands out for the sound the mixer has
// played. The mixer is the null device, mixed here a step at a time, and
// after each step the test waits until the decoder has gone back to sleep, so
// the pictures it handed out in the step are all it will hand out for that
// sound: nothing races the clock. The pictures carry their numbers, so each
// one handed out is known.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "media/movie_decoder.h"
#include "tests/media/audio_device_ptr.h"
#include "tests/support/test_paths.h"
#include "tools/lib/movie_writer.h"

namespace {

constexpr int kTimedPictureRate = 25;
constexpr int kTimedPictures = 30;
constexpr uint32_t kTimedMixRate = 44100;
constexpr uint32_t kTimedInterval = kTimedMixRate / kTimedPictureRate;  // mix frames a picture lasts

struct TimedFile {
    const char* name;
    const char* file;
    const char* videoCodec;
    int bFrames;
    const char* audioCodec;
    double soundDelay;  // seconds the sound starts after the first picture
    // Seconds of mix before the movie's time 0: the AAC encoder's priming,
    // which Matroska keeps ahead of the first picture.
    double lead;
};

constexpr TimedFile kTimedFiles[] = {
    {"H.264 with B-frames, AAC, MP4", "b.mp4", "libx264", 3, "aac", 0, 0},
    {"H.264, AAC ahead of the first picture, Matroska", "a.mkv", "libx264", 0, "aac", 0, 1024.0 / 48000},
    {"MPEG-4 with B-frames, PCM, AVI without presentation times", "b.avi", "mpeg4", 2, "pcm_s16le", 0, 0},
    {"sound half a second after the first picture", "late.mkv", "mpeg4", 0, "pcm_s16le", 0.5, 0},
};

std::string WriteTimedMovie(const TimedFile& f) {
    MovieWriterOptions o;
    o.videoCodec = f.videoCodec;
    o.bFrames = f.bFrames;
    o.audioCodec = f.audioCodec;
    o.sampleRate = 48000;
    o.framesPerSecond = kTimedPictureRate;
    o.frameCount = kTimedPictures;
    o.pictureTag = 1;
    o.beepMilliseconds = 50;
    o.soundDelaySeconds = f.soundDelay;
    const std::filesystem::path path = MakeTempDir("movie-timing") / f.file;
    std::string error;
    EXPECT_TRUE(WriteMovieFile(path.string(), o, &error)) << error;
    return path.string();
}

// A movie played by mixing steps of sound: each step is mixed only once the
// decoder has written it (or all its sound), then the test waits for the
// decoder to sleep again.
class SteppedMovie {
public:
    explicit SteppedMovie(const std::string& file) : device_(OpenAudioDevice(kAudioDeviceNull, kTimedMixRate)) {
        EXPECT_EQ(OpenMovieDecoder(file, &decoder_), kMovieOpened);
        if (!decoder_) return;
        MovieOutput o;
        o.width = 128;
        o.height = 96;
        o.audio = device_.get();
        o.showPicture = [this](MoviePicture& p, int32_t, int32_t) {
            const MoviePictureNumber n = ReadMoviePictureNumber(p.pixels.data(), p.width, p.height, p.width * 4);
            std::lock_guard g(lock_);
            shown_.push_back(n.number);
        };
        o.ended = [this](bool) { ended_ = true; };
        EXPECT_TRUE(StartMovieDecoder(decoder_, o));
        WaitForSleep(0);
    }
    ~SteppedMovie() { CloseMovieDecoder(decoder_); }

    bool Ended() const { return ended_.load(); }
    uint64_t Mixed() const { return mixed_; }
    const std::vector<int16_t>& Mix() const { return mix_; }

    // Mixes `frames` in one go (the decoder cannot look at the sound until it
    // is all mixed) and gives the numbers of the pictures handed out for it.
    // `written`: only once the decoder has written that sound.
    std::vector<int> Step(uint32_t frames, bool written = true) {
        const bool waited = !written || WaitFor([&] {
            const MovieDecoderStats s = Stats();
            return s.soundFramesWritten >= mixed_ + frames || s.soundComplete || s.ended;
        });
        EXPECT_TRUE(waited) << "the decoder did not write the sound ahead";
        const uint32_t sleeps = Stats().sleeps;
        std::vector<int16_t> out(size_t{2} * frames);
        RenderAudioDevice(device_.get(), out.data(), frames);
        mix_.insert(mix_.end(), out.begin(), out.end());
        mixed_ += frames;
        WaitForSleep(sleeps);
        std::lock_guard g(lock_);
        std::vector<int> shown;
        shown.swap(shown_);
        return shown;
    }

    // The first picture, handed out as the movie started.
    std::vector<int> Started() {
        std::lock_guard g(lock_);
        std::vector<int> shown;
        shown.swap(shown_);
        return shown;
    }

private:
    MovieDecoderStats Stats() const { return GetMovieDecoderStats(decoder_); }
    template <class F>
    static bool WaitFor(F condition) {
        for (int i = 0; i < 30000; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void WaitForSleep(uint32_t after) {
        EXPECT_TRUE(WaitFor([&] { return Stats().sleeps > after || ended_.load(); })) << "the decoder never slept";
    }

    DevicePtr device_;
    MovieDecoder* decoder_ = nullptr;
    std::mutex lock_;
    std::vector<int> shown_;
    std::atomic<bool> ended_{false};
    uint64_t mixed_ = 0;
    std::vector<int16_t> mix_;
};

// The picture due once `mixed` frames of the mix have played.
int DueAfter(uint64_t mixed, double lead) {
    const double seconds = static_cast<double>(mixed) / kTimedMixRate - lead;
    return std::min(kTimedPictures - 1, static_cast<int>(std::floor(seconds * kTimedPictureRate)));
}

// Steps of three pictures (the first one three and three quarters, so the
// sound never stops on a picture's exact time), and of one over the last few,
// to the end of the movie: each step hands out the one picture then due, none
// of those it passed, whatever the file's timing (reordered pictures, no
// presentation times, sound that starts before or after the pictures), the
// last picture included.
void StepToTheEnd(SteppedMovie& movie, double lead, int shownBefore) {
    int last = shownBefore;
    uint32_t step = kTimedInterval * 15 / 4;
    while (!movie.Ended() && movie.Mixed() < kTimedMixRate * 4) {
        const std::vector<int> shown = movie.Step(step);
        const int due = DueAfter(movie.Mixed(), lead);
        step = due + 4 >= kTimedPictures ? kTimedInterval : kTimedInterval * 3;
        SCOPED_TRACE(testing::Message() << "after " << movie.Mixed() << " frames of the mix");
        if (due == last) {
            EXPECT_TRUE(shown.empty()) << "picture " << shown.front() << " handed out again or early";
        } else {
            ASSERT_EQ(shown.size(), 1u) << "the pictures passed were handed out too, from " << shown.front();
            EXPECT_EQ(shown.front(), due);
            last = shown.front();
        }
    }
    EXPECT_TRUE(movie.Ended());
    EXPECT_EQ(last, kTimedPictures - 1) << "the last picture was not handed out";
}

TEST(MovieTiming, EachStepHandsOutThePictureDueAndNoneItPassed) {
    for (const TimedFile& f : kTimedFiles) {
        SCOPED_TRACE(f.name);
        SteppedMovie movie(WriteTimedMovie(f));
        EXPECT_EQ(movie.Started(), std::vector<int>{0}) << "the first picture as the movie starts";
        StepToTheEnd(movie, f.lead, 0);
        // The sound keeps its place against the pictures: its first beep (the
        // start of its first second) is where the file puts it.
        const std::vector<int16_t>& mix = movie.Mix();
        size_t onset = 0;
        while (2 * onset < mix.size() && std::abs(int{mix[2 * onset]}) < 2000) ++onset;
        EXPECT_NEAR(static_cast<double>(onset) / kTimedMixRate, f.lead + f.soundDelay, 0.003) << "the first beep";
    }
}

// The mixer plays a second and a half in one go while the decoder cannot look
// at it: more than the whole ring of a second it writes into. Its pictures
// then go on from the picture due at a second and a half, not half a second.
TEST(MovieTiming, PicturesKeepToTheSoundAfterTheMixerLappedTheRingUnseen) {
    const TimedFile& f = kTimedFiles[0];
    SteppedMovie movie(WriteTimedMovie(f));
    ASSERT_EQ(movie.Started().size(), 1u);
    const std::vector<int> shown = movie.Step(kTimedMixRate * 3 / 2, false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), DueAfter(kTimedMixRate * 3 / 2, f.lead));
    StepToTheEnd(movie, f.lead, shown.front());
}

}  // namespace
