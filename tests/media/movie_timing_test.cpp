// Which picture the movie decoder hands out for the sound the mixer has
// played. The mixer is the null device, mixed here a step at a time, and
// after each step the test waits until the decoder has gone back to sleep, so
// the pictures it handed out in the step are all it will hand out for that
// sound: nothing races the clock. The pictures carry their numbers, so each
// one handed out is known.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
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
    const char* videoOptions = "";  // the encoder's own (see MovieWriterOptions)
};

constexpr TimedFile kTimedFiles[] = {
    {"H.264 with B-frames, AAC, MP4", "b.mp4", "libx264", 3, "aac", 0, 0},
    {"H.264, AAC ahead of the first picture, Matroska", "a.mkv", "libx264", 0, "aac", 0, 1024.0 / 48000},
    {"MPEG-4 with B-frames, PCM, AVI without presentation times", "b.avi", "mpeg4", 2, "pcm_s16le", 0, 0},
    {"sound half a second after the first picture", "late.mkv", "mpeg4", 0, "pcm_s16le", 0.5, 0},
};

std::string WriteTimedMovie(const TimedFile& f, int pictures = kTimedPictures) {
    MovieWriterOptions o;
    o.videoCodec = f.videoCodec;
    o.bFrames = f.bFrames;
    o.audioCodec = f.audioCodec;
    o.sampleRate = 48000;
    o.framesPerSecond = kTimedPictureRate;
    o.frameCount = pictures;
    o.pictureTag = 1;
    o.beepMilliseconds = 50;
    o.soundDelaySeconds = f.soundDelay;
    o.videoOptions = f.videoOptions;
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
            std::unique_lock g(lock_);
            shown_.push_back(n.number);
            // The test keeps the movie's thread here, in the middle of its
            // work, for as long as it likes.
            if (n.number == holdAt_) {
                held_ = true;
                changed_.notify_all();
                changed_.wait(g, [this] { return !held_; });
            }
        };
        o.ended = [this](bool) { ended_ = true; };
        EXPECT_TRUE(StartMovieDecoder(decoder_, o));
        WaitForSleep(0);
    }
    ~SteppedMovie() {
        Release();
        CloseMovieDecoder(decoder_);
    }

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

    // The movie's thread is kept inside the hand-over of picture `number`
    // once it gets there, until Release.
    void HoldAt(int number) {
        std::lock_guard g(lock_);
        holdAt_ = number;
    }
    bool WaitUntilHeld() {
        std::unique_lock g(lock_);
        return changed_.wait_for(g, std::chrono::seconds(30), [this] { return held_; });
    }
    // Lets the thread go; with `next`, to be held again in the hand-over of that picture.
    void Release(int next = -1) {
        std::lock_guard g(lock_);
        holdAt_ = next;
        held_ = false;
        changed_.notify_all();
    }

    // Mixes `frames` at once, whatever the decoder has written, and does not
    // wait for it (it may be held).
    void MixNow(uint32_t frames) {
        std::vector<int16_t> out(size_t{2} * frames);
        RenderAudioDevice(device_.get(), out.data(), frames);
        mix_.insert(mix_.end(), out.begin(), out.end());
        mixed_ += frames;
    }
    uint32_t Sleeps() const { return Stats().sleeps; }
    // The mixes are timed by `clock` from now on, and the thread's clock goes
    // on by it between two of them.
    void TimeMixesBy(AudioDeviceClock clock) { SetAudioDeviceClock(device_.get(), clock); }
    // Waits until the thread has gone to sleep twice more, so it has looked
    // at its clock since the call; false if it never did.
    bool Looked() {
        const uint32_t from = Sleeps();
        return WaitFor([&] { return Sleeps() > from + 1 || ended_.load(); });
    }
    // Waits for a picture to be handed out and gives the pictures handed out
    // since the last look.
    std::vector<int> WaitForPicture() {
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard g(lock_);
            return !shown_.empty();
        })) << "no picture was handed out";
        return Started();
    }
    uint32_t PicturesDecoded() const { return Stats().picturesDecoded; }
    // Waits until the decoder sleeps again after `sleeps`, and gives the
    // pictures handed out since the last look.
    std::vector<int> Settle(uint32_t sleeps) {
        WaitForSleep(sleeps);
        return Started();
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
    std::condition_variable changed_;
    int holdAt_ = -1;
    bool held_ = false;
    std::vector<int> shown_;
    std::atomic<bool> ended_{false};
    uint64_t mixed_ = 0;
    std::vector<int16_t> mix_;
};

// The picture due once `mixed` frames of the mix have played.
int DueAfter(uint64_t mixed, double lead, int pictures = kTimedPictures) {
    const double seconds = static_cast<double>(mixed) / kTimedMixRate - lead;
    return std::min(pictures - 1, static_cast<int>(std::floor(seconds * kTimedPictureRate)));
}

// Steps of three pictures (the first one three and three quarters, so the
// sound never stops on a picture's exact time), and of one over the last few,
// to the end of the movie: each step hands out the one picture then due, none
// of those it passed, whatever the file's timing (reordered pictures, no
// presentation times, sound that starts before or after the pictures), the
// last picture included.
void StepToTheEnd(SteppedMovie& movie, double lead, int shownBefore, int pictures = kTimedPictures) {
    int last = shownBefore;
    uint32_t step = kTimedInterval * 15 / 4;
    const uint64_t longest = kTimedMixRate * (4 + pictures / kTimedPictureRate);
    while (!movie.Ended() && movie.Mixed() < longest) {
        const std::vector<int> shown = movie.Step(step);
        const int due = DueAfter(movie.Mixed(), lead, pictures);
        step = due + 4 >= pictures ? kTimedInterval : kTimedInterval * 3;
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
    EXPECT_EQ(last, pictures - 1) << "the last picture was not handed out";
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

// The mixer plays four and a half seconds in one go while the decoder cannot
// look at it: more than the whole ring of three seconds it writes into. Its
// pictures then go on from the picture due at four and a half seconds, not
// at one and a half.
TEST(MovieTiming, PicturesKeepToTheSoundAfterTheMixerLappedTheRingUnseen) {
    constexpr int kPictures = 150;
    const TimedFile& f = kTimedFiles[0];
    SteppedMovie movie(WriteTimedMovie(f, kPictures));
    ASSERT_EQ(movie.Started().size(), 1u);
    const std::vector<int> shown = movie.Step(kTimedMixRate * 9 / 2, false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), DueAfter(kTimedMixRate * 9 / 2, f.lead, kPictures));
    StepToTheEnd(movie, f.lead, shown.front(), kPictures);
}


// The first frame of the mix at which picture `number` is due.
uint64_t MixedWhenDue(int number, double lead) {
    return static_cast<uint64_t>(std::ceil((static_cast<double>(number) / kTimedPictureRate + lead) * kTimedMixRate));
}

// Steps that end exactly where a picture falls due (with these rates, on a
// whole frame of the mix): each hands out that picture, not one a device
// period later.
TEST(MovieTiming, APictureGoesOutOnTheFrameItFallsDueOn) {
    for (const TimedFile& f : kTimedFiles) {
        SCOPED_TRACE(f.name);
        SteppedMovie movie(WriteTimedMovie(f));
        ASSERT_EQ(movie.Started(), std::vector<int>{0});
        for (int number = 1; number < kTimedPictures && !movie.Ended(); ++number) {
            const uint64_t due = MixedWhenDue(number, f.lead);
            const std::vector<int> shown = movie.Step(static_cast<uint32_t>(due - movie.Mixed()));
            EXPECT_EQ(shown, std::vector<int>{number}) << "after " << movie.Mixed() << " frames of the mix";
        }
    }
}

// A minute of movie stepped through a quarter of a second at a time: at every
// step the picture handed out is the one due by the frames mixed, and each
// beep of the sound so far begins where its second says, to the frame's
// rounding; so pictures and sound cannot drift apart, whatever the container
// keeps its times in (MP4's picture ticks, Matroska's milliseconds) and
// however the sound is resampled (48 kHz into the 44.1 kHz mix).
TEST(MovieTiming, AMinuteOfMovieKeepsPicturesAndSoundTogether) {
    constexpr int kMinute = 60 * kTimedPictureRate;
    for (const TimedFile& f : {kTimedFiles[0], kTimedFiles[3]}) {
        SCOPED_TRACE(f.name);
        SteppedMovie movie(WriteTimedMovie(f, kMinute));
        ASSERT_EQ(movie.Started(), std::vector<int>{0});
        int last = 0;
        size_t beeps = 0, scanned = 0;
        int64_t quietSince = -int64_t{kTimedMixRate};
        while (!movie.Ended() && movie.Mixed() < kTimedMixRate * 64) {
            const std::vector<int> shown = movie.Step(kTimedMixRate / 4);
            if (!shown.empty()) last = shown.back();
            ASSERT_EQ(last, DueAfter(movie.Mixed(), f.lead, kMinute)) << "after " << movie.Mixed() << " frames";
            const std::vector<int16_t>& mix = movie.Mix();
            for (; 2 * scanned < mix.size(); ++scanned) {
                if (std::abs(int{mix[2 * scanned]}) < 2000) continue;
                if (static_cast<int64_t>(scanned) - quietSince > kTimedMixRate / 4) {
                    const double at = static_cast<double>(scanned) / kTimedMixRate;
                    EXPECT_NEAR(at, f.lead + f.soundDelay + static_cast<double>(beeps), 0.003) << "beep " << beeps;
                    ++beeps;
                }
                quietSince = static_cast<int64_t>(scanned);
            }
        }
        EXPECT_TRUE(movie.Ended());
        EXPECT_EQ(last, kMinute - 1);
        EXPECT_EQ(beeps, 60u);
    }
}

// The time the test gives the mixer, for the thread's clock between mixes.
std::atomic<double> gMixSeconds{0};
double MixSeconds() { return gMixSeconds.load(); }

// The system device mixes a period of 46 ms at a time, longer than a picture
// lasts. Between two mixes the thread's clock goes on with the time since the
// last one, a frame at a time: a picture goes out on the frame it falls due
// on by that time, not a frame before and not a period later. With the mixer
// late, the clock stops at the end of the sound the last mix handed out, and
// the next mix takes it on from there, never back.
TEST(MovieTiming, BetweenTwoMixesThePicturesFollowTheTimeSinceTheLastOne) {
    constexpr uint32_t kPeriod = kAudioDevicePeriodFrames;
    const TimedFile& f = kTimedFiles[0];
    ASSERT_EQ(f.lead, 0);
    SteppedMovie movie(WriteTimedMovie(f));
    ASSERT_EQ(movie.Started(), std::vector<int>{0});
    gMixSeconds = 0;
    movie.TimeMixesBy(MixSeconds);
    // The time `frames` after that of a mix at `mixedAt` (in the middle of the frame).
    const auto after = [](double mixedAt, uint64_t frames) {
        return mixedAt + (static_cast<double>(frames) + 0.5) / kTimedMixRate;
    };
    EXPECT_EQ(movie.Step(kPeriod), std::vector<int>{1}) << "the picture due as the first period is mixed";
    struct Move {
        const char* what;
        double seconds;  // the mixer's time
        std::vector<int> shown;
    };
    const uint64_t two = MixedWhenDue(2, 0), three = MixedWhenDue(3, 0);
    ASSERT_LT(two, 2 * kPeriod);
    ASSERT_GT(three, 2 * kPeriod);
    const Move moves[] = {
        {"a frame before picture 2 is due", after(0, two - 1 - kPeriod), {}},
        {"on the frame picture 2 is due", after(0, two - kPeriod), {2}},
        {"the mixer half a second late, its sound ending before picture 3", 0.5, {}},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        gMixSeconds = move.seconds;
        if (move.shown.empty()) {
            ASSERT_TRUE(movie.Looked()) << "the thread never looked at its clock";
            EXPECT_EQ(movie.Started(), move.shown);
        } else {
            EXPECT_EQ(movie.WaitForPicture(), move.shown);
        }
    }
    // The late mix, at 0.5 s: the clock goes on from the end of the last
    // mix's sound, where it stood.
    EXPECT_EQ(movie.Step(kPeriod), std::vector<int>{});
    gMixSeconds = after(0.5, three - 1 - 2 * kPeriod);
    ASSERT_TRUE(movie.Looked());
    EXPECT_EQ(movie.Started(), std::vector<int>{}) << "a frame before picture 3 is due";
    gMixSeconds = after(0.5, three - 2 * kPeriod);
    EXPECT_EQ(movie.WaitForPicture(), std::vector<int>{3}) << "on the frame picture 3 is due";
}

// The movie's thread is kept from running while the mixer plays on, as a
// loaded machine may do to it (a thread woken almost a second late beside
// busy loops was met), each time over a beep: for two seconds right after the
// start, more than the sound it used to keep ahead, and as it hands out its
// first picture after that, for another second, before it could have caught
// up with the pictures it missed, had it done that before reading more sound;
// then for most of a second. Pictures are dropped for it, not sound: the first
// step after it lets the thread go hands out the picture due then, every later
// step the one due at its end, and the mix is the movie's sound whole, frame
// for frame what a run that nobody held mixed.
TEST(MovieTiming, AHeldMovieThreadDropsPicturesNotSound) {
    struct Hold {
        int picture;     // the thread is held as it hands this one out
        double seconds;  // the mix played meanwhile
        double next;     // then, held in its next hand-over for this much of the mix (0: not)
    };
    constexpr Hold kHolds[] = {{1, 2.0, 1.0}, {100, 0.8, 0}};
    constexpr int kPictures = 150;
    for (const TimedFile& f : kTimedFiles) {
        SCOPED_TRACE(f.name);
        const std::string file = WriteTimedMovie(f, kPictures);
        std::vector<int16_t> reference;
        {
            SteppedMovie movie(file);
            movie.Started();
            StepToTheEnd(movie, f.lead, 0, kPictures);
            reference = movie.Mix();
        }
        SteppedMovie movie(file);
        ASSERT_EQ(movie.Started(), std::vector<int>{0});
        int last = 0;
        for (const Hold& hold : kHolds) {
            SCOPED_TRACE(testing::Message() << "held at picture " << hold.picture);
            const uint64_t due = MixedWhenDue(hold.picture, f.lead);
            ASSERT_LT(movie.Mixed(), due);
            while (movie.Mixed() + kTimedInterval < due) {
                const std::vector<int> shown = movie.Step(kTimedInterval);
                if (!shown.empty()) last = shown.back();
            }
            movie.HoldAt(hold.picture);
            // A few frames past its time, whatever rounding of it the thread makes.
            movie.MixNow(static_cast<uint32_t>(due + 10 - movie.Mixed()));
            ASSERT_TRUE(movie.WaitUntilHeld()) << "the thread never handed out picture " << hold.picture;
            movie.MixNow(static_cast<uint32_t>(hold.seconds * kTimedMixRate));
            uint32_t sleeps = movie.Sleeps();
            if (hold.next > 0) {
                const int next = DueAfter(movie.Mixed(), f.lead, kPictures);
                movie.Release(next);
                ASSERT_TRUE(movie.WaitUntilHeld()) << "the thread never handed out picture " << next;
                movie.MixNow(static_cast<uint32_t>(hold.next * kTimedMixRate));
                sleeps = movie.Sleeps();
            }
            movie.Release();
            const std::vector<int> shown = movie.Settle(sleeps);
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front(), hold.picture);
            last = shown.back();
            EXPECT_EQ(last, DueAfter(movie.Mixed(), f.lead, kPictures)) << "the picture shown once the thread went on";
        }
        StepToTheEnd(movie, f.lead, last, kPictures);
        const std::vector<int16_t>& mix = movie.Mix();
        const size_t frames = std::min(mix.size(), reference.size()) / 2;
        ASSERT_GT(frames, size_t{kTimedMixRate} * kPictures / kTimedPictureRate);
        size_t lost = 0, first = frames;
        for (size_t i = 0; i < frames; ++i) {
            if (mix[2 * i] == reference[2 * i] && mix[2 * i + 1] == reference[2 * i + 1]) continue;
            ++lost;
            first = std::min(first, i);
        }
        EXPECT_EQ(lost, 0u) << "sound frames not as the movie has them, the first at "
                            << static_cast<double>(first) / kTimedMixRate << " s of the mix";
        // Pictures that no other one refers to are dropped undecoded where the
        // file gives each packet its time.
        if (f.bFrames > 0 && std::string(f.file).ends_with(".mp4")) {
            EXPECT_LT(movie.PicturesDecoded(), static_cast<uint32_t>(kPictures)) << "every passed picture was decoded";
        }
    }
}

// A thread that falls behind skips the pictures no other one refers to, but
// not the movie's last, which stays shown: in a VP8 movie coded in two layers
// every other picture is one no other refers to, the last included. The mix
// runs past the movie's end, at and after the last picture's time, while the
// thread cannot look; the last picture handed out is still the movie's last.
TEST(MovieTiming, TheLastPictureIsShownEvenWhenNoOtherRefersToIt) {
    constexpr int kPictures = 50;
    const TimedFile f{"VP8 in two layers, Vorbis, WebM", "layers.webm", "libvpx", 0, "libvorbis", 0, 0,
                      "ts-parameters=ts_number_layers=2:ts_target_bitrate=250,500:ts_rate_decimator=2,1:"
                      "ts_periodicity=2:ts_layer_id=0,1:ts_layering_mode=2;auto-alt-ref=0"};
    const std::string file = WriteTimedMovie(f, kPictures);
    for (double seconds : {2.0, 2.5}) {
        SCOPED_TRACE(testing::Message() << seconds << " s mixed at once");
        SteppedMovie movie(file);
        ASSERT_EQ(movie.Started(), std::vector<int>{0});
        std::vector<int> shown = movie.Step(static_cast<uint32_t>(seconds * kTimedMixRate), false);
        for (int step = 0; step < 40 && !movie.Ended(); ++step) {
            const std::vector<int> more = movie.Step(kTimedInterval, false);
            shown.insert(shown.end(), more.begin(), more.end());
        }
        EXPECT_TRUE(movie.Ended());
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), kPictures - 1) << "the last picture handed out";
    }
}

}  // namespace
