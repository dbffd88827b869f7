// Movies through the real executable, seen and heard the way a player does:
// under Xvfb, with SDL's disk audio driver recording the sound, and eight
// CPU-bound loops beside it. Each movie's pictures carry their number in
// blocks across their top, and its sound beeps at the start of every second,
// so the recording tells the movie's time at any point of it: H.264 with and
// without B-frames, MPEG-4 with B-frames, WMV, MPEG-1 and VP9 pictures, AAC,
// PCM, WMA, MP2, Opus and MP3 sound, in MP4, Matroska, AVI, ASF, MPEG and
// WebM, one with full colour resolution at an odd size, one whose sound starts
// half a second after its first picture.
//
// The test looks at the window many times while the movies play, and each
// look holds the game's clock still: the engine's sound output thread (SDL's,
// which mixes the engine's sound a period at a time and writes it to the
// recording) is stopped through ptrace between two periods, where it holds no
// lock. The recording's length is then the sound's time, up to the period
// still in the writer's buffer. The rest of the engine runs on, and the window
// must come to show the picture due at that time, or one due within two
// periods after it (that buffer, and the pictures' clock going on to the end
// of the sound mixed last), and no later one: a picture
// late by more than a period, one shown early, or a picture that stays for
// good fails. Twice the engine's other threads are kept from running while the
// sound goes on, for 0.4 and 1.3 seconds, as a loaded machine may do to a
// program: afterwards pictures and sound must be in step again. A movie's last
// picture must be shown and stay (the device player keeps it until the movie
// is closed), and every beep of the movie's file must be in the recording
// where the file has it.
//
// What the window showed the moment each look began, before the engine had
// caught up, is reported (how late it was on a busy machine), not checked; so
// is the pace of the mix by the wall clock, which the looks slow down.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_device.h"
#include "tests/support/bounded_waits.h"
#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_display.h"
#include "tools/lib/movie_sound_reader.h"
#include "tools/lib/movie_writer.h"
#include "tools/lib/wave_images.h"

namespace fs = std::filesystem;

namespace {

using SyncClock = std::chrono::steady_clock;

constexpr int kSyncPictureRate = 25;
constexpr uint32_t kSyncSoundRate = 44100;  // what the engine asks of the device, and the recording holds
constexpr const char* kSyncTitle = "QorvelMovieSync";

struct SyncMovie {
    const char* file;  // in the game's "movies" folder
    const char* videoCodec;
    int bFrames;
    const char* audioCodec;
    int width, height;
    const char* pixelFormat;
    int seconds;
    double stallAt;       // movie seconds after which the engine is held while the sound goes on (0: never)
    double stallSeconds;  // for how much of the sound
    double soundDelay = 0;  // seconds the sound (and its first beep) starts after the first picture
};

// The movies, played in this order; each one's pictures are tagged with its
// place in the list, counted from 1. Between them every mix of codecs and
// containers the README names, and those players met. The last is the longer
// one: pictures and sound must still be in step at its end after the longer
// hold.
constexpr SyncMovie kSyncMovies[] = {
    {"m1.mp4", "libx264", 3, "aac", 320, 240, "yuv420p", 3, 1.0, 0.4},
    {"m2.mp4", "libx264", 0, "aac", 641, 479, "yuv444p", 3, 0, 0},
    {"m3.mkv", "libx264", 3, "pcm_s16le", 320, 240, "yuv420p", 3, 0, 0},
    {"m4.avi", "mpeg4", 2, "pcm_s16le", 320, 240, "yuv420p", 3, 0, 0},
    {"m5.wmv", "wmv2", 0, "wmav2", 320, 240, "yuv420p", 3, 0, 0},
    {"m6.mpg", "mpeg1video", 0, "mp2", 320, 240, "yuv420p", 3, 0, 0},
    {"m7.webm", "libvpx-vp9", 0, "libopus", 320, 240, "yuv420p", 3, 0, 0},
    {"m8.mkv", "libx264", 0, "libmp3lame", 320, 240, "yuv420p", 3, 0, 0, 0.5},
    {"m9.mp4", "libx264", 3, "aac", 320, 240, "yuv420p", 10, 2.0, 1.3},
};

// The long run (QORVEL_MOVIE_SYNC_SOAK=n: n engine runs of these, two engines
// at once; QORVEL_MOVIE_SYNC_SECONDS: each movie's length, 10 s unless given):
// every mix of codecs and containers the README names, and those players met.
// Its table (QORVEL_MOVIE_SYNC_REPORT names the file) gives per mix the runs,
// those in step, the worst lag of a picture as a look began, and the beeps lost.
constexpr SyncMovie kSoakMovies[] = {
    {"s1.mp4", "libx264", 3, "aac", 320, 240, "yuv420p", 0, 0, 0},
    {"s2.mp4", "mpeg4", 0, "aac", 320, 240, "yuv420p", 0, 0, 0},
    {"s3.mkv", "libx264", 3, "pcm_s16le", 320, 240, "yuv420p", 0, 0, 0},
    {"s4.mkv", "libx264", 0, "libmp3lame", 320, 240, "yuv420p", 0, 0, 0, 0.5},
    {"s5.avi", "mpeg4", 2, "pcm_s16le", 320, 240, "yuv420p", 0, 0, 0},
    {"s6.wmv", "wmv2", 0, "wmav2", 320, 240, "yuv420p", 0, 0, 0},
    {"s7.mpg", "mpeg1video", 0, "mp2", 320, 240, "yuv420p", 0, 0, 0},
    {"s8.webm", "libvpx-vp9", 0, "libopus", 320, 240, "yuv420p", 0, 0, 0},
};

// The free-running soak's movies: the long run's mixes, then H.264 + AAC with
// full colour resolution, with and without B-frames, which players met at
// half their pace (chosen through QORVEL_MOVIE_SYNC_MIXES only).
constexpr SyncMovie kFreeMovies[] = {
    kSoakMovies[0], kSoakMovies[1], kSoakMovies[2], kSoakMovies[3], kSoakMovies[4], kSoakMovies[5],
    kSoakMovies[6], kSoakMovies[7],
    {"f9.mp4", "libx264", 3, "aac", 320, 240, "yuv444p", 0, 0, 0},
    {"f10.mp4", "libx264", 0, "aac", 320, 240, "yuv444p", 0, 0, 0},
};

int EnvNumber(const char* name, int otherwise) {
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : otherwise;
}
int SoakRuns() { return EnvNumber("QORVEL_MOVIE_SYNC_SOAK", 0); }
// The CPU-bound loops beside each engine run (QORVEL_MOVIE_SYNC_LOOPS=n; "0"
// runs none, for a run on a quiet machine).
int BusyLoops() {
    const char* value = std::getenv("QORVEL_MOVIE_SYNC_LOOPS");
    return value && *value ? std::max(0, std::atoi(value)) : 8;
}

// The movies one engine run plays: the list above, or the long run's.
std::vector<SyncMovie> SyncMovies() {
    if (SoakRuns() == 0) return {std::begin(kSyncMovies), std::end(kSyncMovies)};
    std::vector<SyncMovie> movies(std::begin(kSoakMovies), std::end(kSoakMovies));
    const int seconds = EnvNumber("QORVEL_MOVIE_SYNC_SECONDS", 10);
    for (SyncMovie& movie : movies) {
        movie.seconds = seconds;
        movie.stallAt = seconds > 4 ? seconds / 2.0 : 0;
        movie.stallSeconds = 0.5;
    }
    return movies;
}
const std::vector<SyncMovie>& gSyncMovies = *new std::vector<SyncMovie>(SyncMovies());

// The given movies at the soak's length (QORVEL_MOVIE_SYNC_SECONDS, 10 unless given), never held.
std::vector<SyncMovie> SyncMoviesOfLength(std::vector<SyncMovie> movies) {
    for (SyncMovie& movie : movies) {
        movie.seconds = EnvNumber("QORVEL_MOVIE_SYNC_SECONDS", 10);
        movie.stallAt = 0;
    }
    return movies;
}
const int kSyncMovieCount = static_cast<int>(gSyncMovies.size());

// Where the beeps begin in 16-bit stereo frames fed in order, in frames: where
// the left channel first goes above a third of the tone's peak after a quarter
// of a second without.
class BeepOnsets {
public:
    void Feed(int16_t left) {
        if (std::abs(int{left}) >= 4000) {
            if (at_ - lastLoud_ > kSyncSoundRate / 4) onsets_.push_back(at_);
            lastLoud_ = at_;
        }
        ++at_;
    }
    int64_t Fed() const { return at_; }
    const std::vector<int64_t>& Onsets() const { return onsets_; }

private:
    int64_t at_ = 0;
    int64_t lastLoud_ = -int64_t{kSyncSoundRate};
    std::vector<int64_t> onsets_;
};

// The left channel of 16-bit stereo frames, and where its beeps begin.
struct LeftChannel {
    std::vector<int16_t> samples;
    std::vector<int64_t> beeps;  // see BeepOnsets
};

LeftChannel LeftChannelOf(const void* stereo, size_t frames) {
    LeftChannel left;
    left.samples.resize(frames);
    BeepOnsets onsets;
    for (size_t i = 0; i < frames; ++i) {
        std::memcpy(&left.samples[i], static_cast<const uint8_t*>(stereo) + 4 * i, 2);
        onsets.Feed(left.samples[i]);
    }
    left.beeps = onsets.Onsets();
    return left;
}

// A recording's left channel, as SDL's disk driver or the server's recorder wrote it.
LeftChannel RecordedLeftChannel(const fs::path& recording) {
    const std::vector<uint8_t> bytes = ReadBytes(recording);
    return LeftChannelOf(bytes.data(), bytes.size() / 4);
}

// The movie times of the beeps a movie file's own sound holds, as FFmpeg
// decodes it: what the engine is to play. The encoders do not all keep the
// written sound's start (WMA drops its first frame, MP3 and Opus delay or
// lead it by milliseconds), so the recording is checked against these, not
// against the beep at every whole second the writer was asked for.
bool FileBeeps(const fs::path& file, std::vector<double>* times, std::string* error) {
    MovieSound sound;
    if (!ReadMovieSound(file.string(), kSyncSoundRate, &sound, error)) return false;
    times->clear();
    for (int64_t at : LeftChannelOf(sound.frames.data(), sound.frames.size() / 2).beeps)
        times->push_back(sound.start + static_cast<double>(at) / kSyncSoundRate);
    if (times->empty()) *error = file.string() + ": its own sound holds no beep";
    return !times->empty();
}

// The device player keeps a movie's last picture until the movie is closed.
// Each movie's last picture is held for half a second of the mix, and two
// seconds of silence part one movie's beeps from the next one's. Every wait is
// on the mix (a silent "clock" sound's position), never on the script's clock.
std::string SyncGameText(const std::string& title, const std::vector<SyncMovie>& movies) {
    std::string text = std::string("config width=320 height=240 shown=1 title=\"") + title +
                       "\" sounds=1,2 sound=1\n"
                       "int $1001 mixed = 0\nint $1002 from = 0\nint $1003 span = 0\nint $1004 playing = 0\n"
                       ":SYSTEM_START\n"
                       "SetSound path=\"clock\" file=\"clock\" volume=0 play=1\n"
                       "$span = 1000\nCallLabel label=\"WAIT_FOR_THE_MIX\"\n";
    for (const SyncMovie& movie : movies)
        text += std::string("PlayMovie file=\"movies/") + movie.file +
                "\" play=1\nCallLabel label=\"PLAY_TO_THE_END\"\n";
    text += "EndProgram\n"
            ":PLAY_TO_THE_END\n"
            "$playing = 1\n"
            "loop -1\n  Wait frames=1\n  GetMovieInfo playing=1 out=$playing\n"
            "  if $playing == 0\n    BreakCountedLoop\n  end\nend\n"
            "$span = 500\nCallLabel label=\"WAIT_FOR_THE_MIX\"\n"
            "CloseMovie\n"
            "$span = 2000\nCallLabel label=\"WAIT_FOR_THE_MIX\"\n"
            "ReturnFromCall\n"
            ":WAIT_FOR_THE_MIX\n"
            "GetSoundInfo path=\"clock\" position=1 out=$from\n"
            "loop -1\n  Wait ms=10\n  GetSoundInfo path=\"clock\" position=1 out=$mixed\n"
            "  if $mixed - $from >= $span\n    BreakCountedLoop\n  end\nend\n"
            "ReturnFromCall\n";
    return text;
}

// The game folder: the executable and scripts, the movies, a silent clock
// sound long enough never to loop, and a settings file choosing the device
// player (field 0) with the other fields as a missing file leaves them. The
// beeps each movie's file holds go to `fileBeeps`, one list per movie.
// Writes a movie of the list as `path`; in the long runs, copies the one
// written before under the same name, length and tag: they play each movie many times,
// and a minute of VP9 takes minutes to encode on a busy machine.
bool WriteSyncMovie(const fs::path& path, const MovieWriterOptions& o, std::string* error) {
    if (!std::getenv("QORVEL_MOVIE_SYNC_FREE") && !std::getenv("QORVEL_MOVIE_SYNC_SOAK"))
        return WriteMovieFile(path.string(), o, error);
    static std::mutex lock;
    // QORVEL_MOVIE_SYNC_MADE names a folder to keep them in across runs.
    static const fs::path kept =
        std::getenv("QORVEL_MOVIE_SYNC_MADE") ? fs::path(std::getenv("QORVEL_MOVIE_SYNC_MADE")) : MakeTempDir("movie-sync-made");
    const fs::path copy = kept / (path.filename().string() + "." + std::to_string(o.frameCount) + "." +
                                  std::to_string(o.pictureTag));
    std::error_code failed;
    {
        std::lock_guard hold(lock);
        if (fs::exists(copy)) {
            if (fs::copy_file(copy, path, failed)) return true;
            *error = "the movie written before could not be copied: " + failed.message();
            return false;
        }
    }
    if (!WriteMovieFile(path.string(), o, error)) return false;
    std::lock_guard hold(lock);
    fs::copy_file(path, copy, fs::copy_options::skip_existing, failed);
    return true;
}

bool MakeSyncGame(const fs::path& dir, const std::string& title, const std::vector<SyncMovie>& movies,
                  std::vector<std::vector<double>>* fileBeeps, std::string* error) {
    const fs::path source = dir.parent_path() / "movie_sync_game.txt";
    std::ofstream(source, std::ios::binary) << SyncGameText(title, movies);
    const fs::path log = dir.parent_path() / "make.txt";
    const std::string make = "bash '" + (SourceDir() / "tests/e2e/make_fixture_game.sh").string() + "' '" +
                             BinaryDir().string() + "' '" + source.string() + "' '" + dir.string() + "' > '" +
                             log.string() + "' 2>&1";
    if (std::system(make.c_str()) != 0) {
        *error = ReadText(log);
        return false;
    }
    fs::create_directories(dir / "movies");
    int tag = 1;
    for (const SyncMovie& movie : movies) {
        MovieWriterOptions o;
        o.videoCodec = movie.videoCodec;
        o.bFrames = movie.bFrames;
        o.preset = std::string(movie.videoCodec) == "libx264" ? "veryfast" : "";
        o.audioCodec = movie.audioCodec;
        o.width = movie.width;
        o.height = movie.height;
        o.pixelFormat = movie.pixelFormat;
        o.framesPerSecond = kSyncPictureRate;
        o.frameCount = movie.seconds * kSyncPictureRate;
        o.sampleRate = 48000;
        o.toneHz = 1000;
        o.amplitude = 12000;
        o.beepMilliseconds = 50;
        o.pictureTag = tag++;
        o.motion = true;
        o.soundDelaySeconds = movie.soundDelay;
        if (!WriteSyncMovie(dir / "movies" / movie.file, o, error)) return false;
        fileBeeps->emplace_back();
        if (!FileBeeps(dir / "movies" / movie.file, &fileBeeps->back(), error)) return false;
    }
    std::vector<int16_t> quiet(size_t{2} * 44100 * 120, 1);
    const std::vector<uint8_t> clock = MakeWav(2, 16, 44100, Pcm16(quiet));
    std::ofstream(dir / "clock.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(clock.data()), static_cast<std::streamsize>(clock.size()));
    uint8_t settings[128] = {};
    for (int field : {2, 3, 4}) settings[4 * field] = 1;  // field 0 stays 0: the device player
    std::ofstream(dir / "qvcfg.dat", std::ios::binary).write(reinterpret_cast<const char*>(settings), sizeof settings);
    return true;
}

// ---- The engine's threads, held and let go through ptrace ------------------

std::vector<pid_t> ThreadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored))
        threads.push_back(static_cast<pid_t>(std::atol(entry.path().filename().c_str())));
    return threads;
}

std::string ThreadFile(pid_t pid, pid_t tid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/" + name);
    std::string text;
    std::getline(in, text);
    return text;
}

// SDL's thread for the sound output: it mixes a period and writes it out, then
// sleeps until the next one is due.
pid_t SoundOutputThread(pid_t pid) {
    for (pid_t tid : ThreadsOf(pid))
        if (ThreadFile(pid, tid, "comm").rfind("SDLAudioP", 0) == 0) return tid;
    return 0;
}

// A thread held by the test, and the signal it stopped for instead of the
// test's stop, if one came first: it is delivered as the thread goes on.
struct HeldThread {
    pid_t tid = 0;
    int signal = 0;
};

// Stops a thread of the child: false when it is gone or cannot be traced.
bool HoldThread(pid_t tid, HeldThread* held) {
    *held = HeldThread{tid, 0};
    if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) return false;
    if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
        ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        return false;
    }
    for (int i = 0; i < 10000; ++i) {
        int status = 0;
        const pid_t r = waitpid(tid, &status, __WALL | WNOHANG);
        if (r < 0 || (r == tid && !WIFSTOPPED(status))) return false;
        if (r == tid) {
            if (status >> 16 == 0 && WSTOPSIG(status) != SIGTRAP) held->signal = WSTOPSIG(status);
            return true;
        }
        usleep(200);
    }
    ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    return false;
}

void LetThreadGo(const HeldThread& held) {
    ptrace(PTRACE_DETACH, held.tid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(held.signal)));
}

// Holds the sound output thread where it holds no lock of the engine's: in
// its sleep between periods or its write, never inside the mix, where the
// engine's own threads would wait for it. False when that did not happen.
bool HoldSoundOutput(pid_t pid, pid_t tid, HeldThread* held) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (!HoldThread(tid, held)) return false;
        const long call = std::atol(ThreadFile(pid, tid, "syscall").c_str());
        if (call == SYS_clock_nanosleep || call == SYS_nanosleep || call == SYS_restart_syscall || call == SYS_write)
            return true;
        LetThreadGo(*held);
        usleep(300);
    }
    return false;
}

// ---- The window and the recording -------------------------------------------

int IgnoreSyncXError(Display*, XErrorEvent*) { return 0; }

class SyncWindow {
public:
    ~SyncWindow() {
        if (display_) XCloseDisplay(display_);
    }
    // `left`: where the window is moved once found, so two games' windows on
    // one display do not cover each other (0: where the game put it).
    SyncWindow(std::string title, int left) : title_(std::move(title)), left_(left) {}
    bool Find() {
        if (!display_) {
            // A window that goes away between two requests must not end the test.
            XSetErrorHandler(IgnoreSyncXError);
            display_ = XOpenDisplay(nullptr);
        }
        if (!display_) return false;
        const Window found = FindByTitle(DefaultRootWindow(display_));
        if (found && found != window_ && left_ > 0) {
            XMoveWindow(display_, found, left_, 0);
            XSync(display_, False);
        }
        window_ = found;
        return window_ != 0;
    }
    // Where the window's inside lies on the screen; false when it is gone.
    bool Place(int* x, int* y, int* width = nullptr, int* height = nullptr) {
        Window child = 0;
        XWindowAttributes a;
        if (!display_ || !window_ || !XGetWindowAttributes(display_, window_, &a) ||
            !XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, x, y, &child))
            return false;
        if (width) *width = a.width;
        if (height) *height = a.height;
        return true;
    }
    // Whether the window is on the screen, where its pictures can be read.
    bool Viewable() {
        XWindowAttributes a;
        return display_ && window_ && XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable;
    }
    Window Id() const { return window_; }
    // Moves the window back where it was put, should the game have moved it
    // since (two games' windows must not overlap while both are read). True
    // when it had to.
    bool KeepPlace(std::string* found = nullptr) {
        int x = 0, y = 0;
        if (left_ <= 0 || !Place(&x, &y) || (x == left_ && y == 0)) return false;
        if (found) *found = std::to_string(x) + "," + std::to_string(y);
        XMoveWindow(display_, window_, left_, 0);
        XSync(display_, False);
        return true;
    }
    // The picture the window shows (number -1 when it shows no whole one).
    MoviePictureNumber Read() {
        MoviePictureNumber none;
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, window_, &a) || a.map_state != IsViewable) return none;
        XImage* image = XGetImage(display_, window_, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!image) return none;
        MoviePictureNumber read;
        if (image->bits_per_pixel == 32)
            read = ReadMoviePictureNumber(reinterpret_cast<const uint8_t*>(image->data), a.width, a.height,
                                          image->bytes_per_line);
        XDestroyImage(image);
        return read;
    }

private:
    Window FindByTitle(Window parent) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) && name) {
                if (name == title_) found = children[i];
                XFree(name);
            }
            if (!found) found = FindByTitle(children[i]);
        }
        if (children) XFree(children);
        return found;
    }
    std::string title_;
    int left_ = 0;
    Display* display_ = nullptr;
    Window window_ = 0;
};

// The recording, read as it grows, and the beeps in it.
class SyncRecording {
public:
    explicit SyncRecording(fs::path path) : path_(std::move(path)) {}
    int64_t Frames() const {
        struct stat st {};
        return stat(path_.c_str(), &st) == 0 ? st.st_size / 4 : 0;
    }
    void Update() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(beeps_.Fed() * 4));
        std::vector<char> bytes(1 << 16);
        for (;;) {
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            const auto got = static_cast<size_t>(in.gcount()) / 4;
            for (size_t i = 0; i < got; ++i) {
                int16_t left;
                std::memcpy(&left, &bytes[i * 4], 2);
                beeps_.Feed(left);
            }
            if (got * 4 < bytes.size()) break;
            in.seekg(static_cast<std::streamoff>(beeps_.Fed() * 4));
        }
    }
    // The beeps by movie: one movie's are at most two seconds apart (one may
    // be lost while the engine is held), the movies' more than three.
    std::vector<std::vector<int64_t>> Movies() const {
        const std::vector<int64_t>& onsets = beeps_.Onsets();
        std::vector<std::vector<int64_t>> movies;
        for (size_t i = 0; i < onsets.size(); ++i) {
            if (i == 0 || onsets[i] - onsets[i - 1] > kSyncSoundRate * 11 / 4) movies.emplace_back();
            movies.back().push_back(onsets[i]);
        }
        return movies;
    }

private:
    fs::path path_;
    BeepOnsets beeps_;
};

// The picture due at movie time `seconds`.
int DueAt(double seconds) { return static_cast<int>(std::floor(seconds * kSyncPictureRate + 1e-9)); }

struct SyncLook {
    int tag = 0;
    double seconds = 0;       // the movie's time
    int atOnce = -1;          // the picture shown as the look began
    int settled = -1;         // the one shown once the engine caught up
    bool afterHold = false;   // the first look after the engine was held
};

// The recording's length and the time the looks had held the sound output
// when a look ended, to tell how fast the mix went by the wall clock.
struct PaceMark {
    int tag = 0;             // the movie looked at (0: none)
    double wall = 0;         // seconds since the first look
    int64_t frames = 0;      // the recording's length
    double soundHeld = 0;    // seconds the looks had held the sound output so far
};

struct SyncRun {
    std::vector<std::string> failures;
    std::vector<std::vector<double>> fileBeeps;  // per movie (see FileBeeps)
    // A movie's looks stop being checked after a few failed ones: each waits
    // out the bound, and the first say what went wrong.
    std::vector<int> failedLooks = std::vector<int>(kSyncMovieCount, 0);
    std::vector<int> lostBeeps = std::vector<int>(kSyncMovieCount, 0);
    std::vector<SyncLook> looks;
    std::vector<std::pair<int64_t, int64_t>> holds;  // recording frames during which the engine was held
    bool justHeld = false;
    std::vector<PaceMark> marks;
    double soundHeld = 0;
    std::string note;
    void Fail(const std::string& text) {
        if (failures.size() < 25) failures.push_back(text);
    }
};

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

// Holds every thread of the engine but the sound output's until the
// recording has grown by `seconds`: the sound plays on from what the engine
// wrote ahead, and then from what it did not.
void HoldEngine(pid_t pid, pid_t soundThread, const SyncRecording& recording, double seconds, SyncRun& run) {
    std::vector<HeldThread> held;
    for (pid_t tid : ThreadsOf(pid)) {
        HeldThread thread;
        if (tid != soundThread && HoldThread(tid, &thread)) held.push_back(thread);
    }
    const int64_t from = recording.Frames();
    const auto until = SyncClock::now() + std::chrono::seconds(15);
    while (recording.Frames() < from + static_cast<int64_t>(seconds * kSyncSoundRate) && SyncClock::now() < until)
        usleep(2000);
    run.holds.emplace_back(from, recording.Frames());
    run.justHeld = true;
    for (const HeldThread& thread : held) LetThreadGo(thread);
}

// The sound output held for a look; the time it was held is counted.
class SoundHold {
public:
    explicit SoundHold(SyncRun& run) : run_(run) {}
    ~SoundHold() { Release(); }
    bool Take(pid_t pid, pid_t soundThread) {
        held_ = HoldSoundOutput(pid, soundThread, &thread_);
        from_ = SyncClock::now();
        return held_;
    }
    void Release() {
        if (!held_) return;
        LetThreadGo(thread_);
        held_ = false;
        run_.soundHeld += std::chrono::duration<double>(SyncClock::now() - from_).count();
    }

private:
    SyncRun& run_;
    HeldThread thread_;
    bool held_ = false;
    SyncClock::time_point from_;
};

// One look: the sound held between two periods, the window read at once and
// then until it shows the picture due (or the bound runs out), the sound let
// go. Returns the movie looked at (0: none).
int Look(pid_t pid, pid_t soundThread, SyncWindow& window, SyncRecording& recording, SyncRun& run,
         std::vector<int>& stallsDone) {
    SoundHold sound(run);
    if (!sound.Take(pid, soundThread)) return 0;
    const int64_t frames = recording.Frames();
    const MoviePictureNumber atOnce = window.Read();
    recording.Update();
    const std::vector<std::vector<int64_t>> movies = recording.Movies();
    const int tag = atOnce.number >= 0 ? atOnce.tag : 0;
    if (tag >= 1 && tag <= kSyncMovieCount && run.failedLooks[tag - 1] < 3) {
        const SyncMovie& movie = gSyncMovies[tag - 1];
        const int last = movie.seconds * kSyncPictureRate - 1;
        // The recording's first beep of the movie is the file's first: the
        // movie's time is known from there on. Before it, with the file's
        // first beep at the movie's start, the first picture is due.
        const double firstBeep = run.fileBeeps[tag - 1].front();
        const bool started = static_cast<int>(movies.size()) >= tag;
        if (!started && firstBeep > 0.01) return tag;  // its pictures run on before its sound: nothing to look at yet
        const double seconds =
            started ? static_cast<double>(frames - movies[tag - 1].front()) / kSyncSoundRate + firstBeep : 0;
        // The recording may lack the period mixed last (the writer's buffer),
        // the pictures' clock goes on between two mixes up to the end of the
        // period mixed last, and the beep's first samples sit below the
        // threshold: two periods and a little of slack late, a little early.
        const double period = static_cast<double>(kAudioDevicePeriodFrames) / kSyncSoundRate;
        const int low = std::min(last, DueAt(std::max(0.0, seconds - 0.003)));
        const int high = started ? std::min(last, DueAt(seconds + 2 * period + 0.003)) : 0;
        SyncLook look{tag, seconds, atOnce.number, -1, run.justHeld};
        run.justHeld = false;
        MoviePictureNumber shown = atOnce;
        const auto until = SyncClock::now() + std::chrono::seconds(5);
        while (!(shown.tag == tag && shown.number >= low && shown.number <= high) && SyncClock::now() < until) {
            if (shown.tag == tag && shown.number > high) break;
            usleep(3000);
            shown = window.Read();
        }
        look.settled = shown.tag == tag ? shown.number : -1;
        run.looks.push_back(look);
        if (look.settled < low || look.settled > high) {
            ++run.failedLooks[tag - 1];
            run.Fail("movie " + std::to_string(tag) + " (" + movie.file + ") at " + Seconds(seconds) +
                     " of its sound: the window shows picture " + std::to_string(look.settled) + ", due " +
                     std::to_string(low) + (high > low ? " or " + std::to_string(high) : ""));
        }
        sound.Release();
        if (movie.stallAt > 0 && !stallsDone[tag - 1] && seconds >= movie.stallAt && seconds < movie.seconds - 1) {
            stallsDone[tag - 1] = 1;
            HoldEngine(pid, soundThread, recording, movie.stallSeconds, run);
        }
        return tag;
    }
    return 0;
}

// Every beep of each movie's file where the file has it, counted from the
// movie's first, outside the stretches where the engine was held (the sound
// written ahead runs out there), and no other.
void CheckBeeps(const SyncRecording& recording, SyncRun& run) {
    const std::vector<std::vector<int64_t>> movies = recording.Movies();
    if (static_cast<int>(movies.size()) != kSyncMovieCount) {
        run.Fail("the recording holds the beeps of " + std::to_string(movies.size()) + " movies, not " +
                 std::to_string(kSyncMovieCount));
        return;
    }
    const auto inHold = [&](int64_t frame) {
        for (const auto& [from, to] : run.holds)
            if (frame >= from - int64_t{kSyncSoundRate} / 20 && frame <= to + int64_t{kSyncSoundRate} / 10) return true;
        return false;
    };
    const int64_t slack = kSyncSoundRate * 3 / 1000;
    for (int m = 0; m < kSyncMovieCount; ++m) {
        const std::vector<int64_t>& beeps = movies[m];
        const std::vector<double>& file = run.fileBeeps[m];
        const std::string name = "movie " + std::to_string(m + 1) + " (" + gSyncMovies[m].file + ")";
        if (static_cast<int>(file.size()) < gSyncMovies[m].seconds - 1) {
            run.Fail(name + ": its file holds only " + std::to_string(file.size()) + " beeps");
            continue;
        }
        // The recording's frame where the movie's time 0 was mixed.
        const int64_t origin = beeps.front() - std::llround(file.front() * kSyncSoundRate);
        for (double at : file) {
            const int64_t due = origin + std::llround(at * kSyncSoundRate);
            const bool found =
                std::any_of(beeps.begin(), beeps.end(), [&](int64_t b) { return std::llabs(b - due) <= slack; });
            if (found || inHold(due)) continue;
            ++run.lostBeeps[m];
            run.Fail(name + ": the beep at " + Seconds(at) + " of the movie is not in the recording where it is due");
        }
        for (int64_t b : beeps) {
            const double at = static_cast<double>(b - origin) / kSyncSoundRate;
            const bool known = std::any_of(file.begin(), file.end(), [&](double f) {
                return std::llabs(b - origin - std::llround(f * kSyncSoundRate)) <= slack;
            });
            if (!known && !inHold(b)) run.Fail(name + ": a beep at " + Seconds(at) + " of the movie, out of step");
        }
    }
}

// Each movie looked at while it played and at its last picture after its end.
void CheckLooks(SyncRun& run) {
    for (int tag = 1; tag <= kSyncMovieCount; ++tag) {
        if (run.failedLooks[tag - 1] > 0) continue;  // its looks stopped being checked
        const SyncMovie& movie = gSyncMovies[tag - 1];
        int during = 0, atEnd = 0;
        for (const SyncLook& look : run.looks) {
            if (look.tag != tag) continue;
            if (look.seconds < movie.seconds) ++during;
            else if (look.settled == movie.seconds * kSyncPictureRate - 1) ++atEnd;
        }
        if (during < 2 * movie.seconds)
            run.Fail("movie " + std::to_string(tag) + " was looked at only " + std::to_string(during) + " times");
        if (atEnd == 0) run.Fail("movie " + std::to_string(tag) + ": no look found its last picture after its end");
    }
}

// How late the picture shown as a look began was: the time since the picture
// after it fell due.
double LagAsLookBegan(const SyncLook& look) {
    return std::max(0.0, look.seconds - static_cast<double>(look.atOnce + 1) / kSyncPictureRate);
}

// How late the picture shown as each look began was (not counting the looks
// right after the engine was held, which it could not help).
std::string LatenessReport(const SyncRun& run) {
    std::vector<double> late;
    for (const SyncLook& look : run.looks) {
        if (look.atOnce < 0 || look.afterHold || look.seconds >= gSyncMovies[look.tag - 1].seconds) continue;
        late.push_back(LagAsLookBegan(look));
    }
    if (late.empty()) return "no looks";
    std::sort(late.begin(), late.end());
    char text[200];
    std::snprintf(text, sizeof text, "%zu looks; the picture shown as a look began was late by at most %.3f s, "
                  "%.3f s at the median, %.3f s at 90%%", late.size(), late.back(), late[late.size() / 2],
                  late[late.size() * 9 / 10]);
    return text;
}

// How fast the mix went by the wall clock while movie `tag` played (0: the
// whole run), as seconds of sound per second: as it went, and with the time
// the looks held the sound output left out. The pictures keep to the mix,
// whatever its pace; a checker that timed them by the wall clock would see a
// slow mix as slow pictures.
struct MixPace {
    double asItWent = 0, withoutLooks = 0;
    bool known = false;
};
MixPace PaceOf(const SyncRun& run, int tag) {
    const PaceMark* first = nullptr;
    const PaceMark* last = nullptr;
    for (const PaceMark& mark : run.marks) {
        if (tag != 0 && mark.tag != tag) continue;
        if (!first) first = &mark;
        last = &mark;
    }
    MixPace pace;
    if (!first || last->wall - first->wall < 1) return pace;
    const double sound = static_cast<double>(last->frames - first->frames) / kSyncSoundRate;
    const double wall = last->wall - first->wall;
    pace.asItWent = sound / wall;
    pace.withoutLooks = sound / std::max(1e-3, wall - (last->soundHeld - first->soundHeld));
    pace.known = true;
    return pace;
}

std::string PaceReport(const SyncRun& run) {
    const MixPace pace = PaceOf(run, 0);
    if (!pace.known || run.marks.empty()) return "the mix's pace is not known";
    char text[200];
    std::snprintf(text, sizeof text, "the mix went at %.2f of real time (%.2f without the looks' holds); the looks "
                  "held the sound %.0f%% of the run", pace.asItWent, pace.withoutLooks,
                  100 * run.marks.back().soundHeld / std::max(1e-3, run.marks.back().wall));
    return text;
}

// CPU-bound loops on threads of the test, beside an engine run; stopped and
// joined as they go.
class BusyLoopThreads {
public:
    explicit BusyLoopThreads(int count) {
        for (int i = 0; i < count; ++i)
            loops_.emplace_back([this] {
                unsigned x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    for (int k = 0; k < 100000; ++k) x = x * 1664525u + 1013904223u;
                if (x == 42) std::puts("");
            });
    }
    ~BusyLoopThreads() {
        stop_ = true;
        for (std::thread& t : loops_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> loops_;
};

// Busy loops added and taken away every second so that the machine's count of
// runnable threads, averaged over ten seconds, stays near `target` whatever
// else runs on it (QORVEL_MOVIE_SYNC_LOAD); at most 96.
class LoadKeeper {
public:
    explicit LoadKeeper(int target) {
        if (target <= 0) return;
        keeper_ = std::thread([this, target] {
            double runnable = target;
            while (!stop_.load()) {
                std::ifstream in("/proc/loadavg");
                std::string a, b, c, counts;
                in >> a >> b >> c >> counts;
                runnable = 0.9 * runnable + 0.1 * std::atof(counts.c_str());
                if (runnable < target - 2 && loops_.size() < 96) Add(2);
                if (runnable > target + 2 && !loops_.empty()) Remove(2);
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
            Remove(loops_.size());
        });
    }
    ~LoadKeeper() {
        stop_ = true;
        if (keeper_.joinable()) keeper_.join();
    }

private:
    void Add(size_t count) {
        for (size_t i = 0; i < count; ++i) loops_.push_back(std::make_unique<BusyLoopThreads>(1));
    }
    void Remove(size_t count) {
        for (size_t i = 0; i < count && !loops_.empty(); ++i) loops_.pop_back();
    }
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<BusyLoopThreads>> loops_;
    std::thread keeper_;
};

// The engine run in the game folder, its sound recorded by SDL's disk driver
// and its stderr kept; killed if the test leaves before it ended.
// (`environment`: more variables, set after those; one set to "" is removed.)
struct EngineProcess {
    pid_t pid = -1;
    bool ended = false;
    int status = 0;
    EngineProcess(const fs::path& game, const fs::path& recording, const std::string& stderrPath,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        pid = fork();
        if (pid != 0) return;
        if (chdir(game.c_str()) != 0) _exit(126);
        const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        // A runtime folder of its own: engines started at the same moment
        // would otherwise meet in the start-up lock, where all but one end.
        const fs::path runtime = game.parent_path() / "runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        for (const auto& [name, value] : environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        execl("./qorvel", "./qorvel", static_cast<char*>(nullptr));
        _exit(127);
    }
    ~EngineProcess() {
        if (ended || pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    bool Ended() {
        ended = ended || (pid > 0 && waitpid(pid, &status, WNOHANG) == pid);
        return ended;
    }
};

// In the child on the virtual display: the game, the loops, the engine and
// the looks; the failures come back in `run`.
void PlayAndWatch(SyncRun& run, const std::string& title, int left = 0) {
    const fs::path work = MakeTempDir("movie-sync");
    const fs::path game = work / "game";
    std::string error;
    if (!MakeSyncGame(game, title, gSyncMovies, &run.fileBeeps, &error)) {
        run.Fail("the game could not be made: " + error);
        return;
    }
    const fs::path recordingPath = work / "sound.raw";
    const BusyLoopThreads loops(BusyLoops());
    const std::string stderrPath = (work / "stderr.txt").string();
    EngineProcess engine(game, recordingPath, stderrPath);
    ASSERT_GT(engine.pid, 0);
    const pid_t pid = engine.pid;

    SyncWindow window(title, left);
    SyncRecording recording(recordingPath);
    int movieSeconds = 0;
    for (const SyncMovie& movie : gSyncMovies) movieSeconds += movie.seconds + 5;
    const auto bound = SyncClock::now() + std::chrono::seconds(100 + 2 * movieSeconds);
    const auto ended = [&] { return engine.Ended(); };
    // The window and the sound output first (their wait is a bound, not a timing).
    pid_t soundThread = 0;
    while (!ended() && SyncClock::now() < bound && !(soundThread && window.Find())) {
        soundThread = SoundOutputThread(pid);
        usleep(20000);
    }
    if (!soundThread || !window.Find()) {
        run.Fail("no window or no sound output: " + ReadText(stderrPath));
        return;
    }
    // The looks need ptrace (as a debugger does); a system that forbids it to
    // a parent fails here rather than passing unchecked.
    HeldThread probe;
    if (!HoldThread(soundThread, &probe)) {
        run.Fail("the engine's threads cannot be traced here (ptrace: " + std::string(std::strerror(errno)) + ")");
        return;
    }
    LetThreadGo(probe);

    std::vector<int> stallsDone(kSyncMovieCount, 0);
    unsigned step = 12345;
    const auto firstLook = SyncClock::now();
    while (!ended() && SyncClock::now() < bound) {
        const int tag = Look(pid, soundThread, window, recording, run, stallsDone);
        run.marks.push_back({tag, std::chrono::duration<double>(SyncClock::now() - firstLook).count(),
                             recording.Frames(), run.soundHeld});
        // Between looks the engine runs alone for 30 to 90 ms.
        step = step * 1103515245u + 12345u;
        usleep(30000 + (step >> 8) % 60000);
    }
    if (!engine.ended) {
        run.Fail("the game did not end within its bound");
        return;
    }
    if (!WIFEXITED(engine.status) || WEXITSTATUS(engine.status) != 0) {
        run.Fail("the game ended with status " + std::to_string(engine.status) + ": " + ReadText(stderrPath));
        return;
    }
    recording.Update();
    CheckBeeps(recording, run);
    CheckLooks(run);
    run.note = LatenessReport(run) + "; " + PaceReport(run);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The long run's table, per mix over every engine run: runs, runs in step
// (every look and every beep), the worst lag of the picture shown as a look
// began (see LatenessReport) and its median over the movie's first and last
// five seconds (a drift shows as a change), the worst lag at the first look
// after the engine was held (how soon it caught up: that look begins 30 to
// 90 ms after the hold), the beeps lost, and the slowest pace of the mix by
// the wall clock in any run (see MixPace).
std::string SoakTable(const std::vector<SyncRun>& runs) {
    std::string table = "| mix | runs | in step | worst lag | median lag, first -> last 5 s | worst lag after a hold "
                        "| beeps lost | slowest mix pace (without the looks' holds) |\n|---|---|---|---|---|---|---|---|\n";
    for (int m = 0; m < kSyncMovieCount; ++m) {
        const SyncMovie& movie = gSyncMovies[m];
        int inStep = 0, lost = 0;
        double worst = 0, worstAfterHold = 0;
        std::vector<double> early, late;
        MixPace slowest{1e9, 1e9, false};
        for (const SyncRun& run : runs) {
            inStep += run.failedLooks[m] == 0 && run.lostBeeps[m] == 0 && run.looks.size() > 0;
            lost += run.lostBeeps[m];
            for (const SyncLook& look : run.looks) {
                if (look.tag != m + 1 || look.atOnce < 0 || look.seconds >= movie.seconds) continue;
                const double lag = LagAsLookBegan(look);
                if (look.afterHold) {
                    worstAfterHold = std::max(worstAfterHold, lag);
                    continue;
                }
                worst = std::max(worst, lag);
                if (look.seconds < 5) early.push_back(lag);
                if (look.seconds >= movie.seconds - 5) late.push_back(lag);
            }
            const MixPace pace = PaceOf(run, m + 1);
            if (!pace.known) continue;
            slowest = {std::min(slowest.asItWent, pace.asItWent), std::min(slowest.withoutLooks, pace.withoutLooks),
                       true};
        }
        char line[300];
        std::snprintf(line, sizeof line,
                      "| %s (%s + %s) | %zu | %d | %.3f s | %.3f -> %.3f s | %.3f s | %d | %.2f (%.2f) |\n", movie.file,
                      movie.videoCodec, movie.audioCodec, runs.size(), inStep, worst, Median(early), Median(late),
                      worstAfterHold, lost, slowest.known ? slowest.asItWent : 0.0,
                      slowest.known ? slowest.withoutLooks : 0.0);
        table += line;
    }
    return table;
}

TEST(EndToEnd, MoviePicturesKeepToTheRecordedSound) {
    const int soak = SoakRuns();
    int bound = 500;
    for (const SyncMovie& movie : gSyncMovies) bound += soak * (2 * movie.seconds + 10);
    if (!RunTestOnVirtualDisplay("EndToEnd.MoviePicturesKeepToTheRecordedSound", "QORVEL_MOVIE_SYNC_CHILD",
                                 VirtualDesktop::kBareServer, bound))
        return;
    if (soak == 0) {
        SyncRun run;
        PlayAndWatch(run, kSyncTitle);
        std::printf("%s\n", run.note.c_str());
        for (const std::string& failure : run.failures) ADD_FAILURE() << failure;
        return;
    }
    // The long run: two engines at once, each watched by a thread of its own
    // (the one that traces its threads), `soak` times over.
    XInitThreads();
    std::vector<SyncRun> runs;
    std::string notes;
    for (int round = 0; round < soak; ++round) {
        SyncRun pair[2];
        std::thread second([&] { PlayAndWatch(pair[1], std::string(kSyncTitle) + "B", 400); });
        PlayAndWatch(pair[0], std::string(kSyncTitle) + "A");
        second.join();
        for (SyncRun& run : pair) {
            notes += "round " + std::to_string(round + 1) + ": " + run.note + "\n";
            for (const std::string& failure : run.failures) ADD_FAILURE() << "round " << round + 1 << ": " << failure;
            runs.push_back(std::move(run));
        }
    }
    const std::string table = SoakTable(runs) + "\n" + notes;
    std::printf("%s", table.c_str());
    if (const char* report = std::getenv("QORVEL_MOVIE_SYNC_REPORT")) std::ofstream(report) << table;
}

// ---- The free-running soak ----------------------------------------------------
//
// QORVEL_MOVIE_SYNC_FREE=n: n rounds of engines that nothing holds, each
// playing one movie of the long run's mixes (QORVEL_MOVIE_SYNC_SECONDS long),
// QORVEL_MOVIE_SYNC_ENGINES at once (3 unless given) on one display beside the
// busy loops (QORVEL_MOVIE_SYNC_LOOPS per engine, and as many more as keep
// the machine's load at QORVEL_MOVIE_SYNC_LOAD, if given); QORVEL_MOVIE_SYNC_MIXES
// (say "1,4") plays only those of the list, counted from 1. The looks above
// stop the mix and wait for the window, so a state the movie thread falls
// into and never leaves could hide from them; here the test only watches: the
// window is read 20 times a second and the recording's length every 10 ms,
// each with the wall clock's time, and the recording's length at a look gives
// the sound's time. A run is judged as a player would: the pictures' pace
// against the recorded sound, how far the shown picture lags it, how far
// ahead of it a picture came (against the most sound the recording can have
// held at the reading: its length read after the look), and every beep whole
// where the file has it. QORVEL_MOVIE_TRACE passes through to the
// engines, and a failing run's table note carries its trace.
// QORVEL_MOVIE_SYNC_SHARE has the engines of a round share what two copies of
// games share (see FreeSharing). A recording summed from all of them
// ("stream") grows N times as fast with N engines: against it every engine's
// pictures go at 1/N of the sound's pace, and the N figures add up to one.

int FreeRounds() { return EnvNumber("QORVEL_MOVIE_SYNC_FREE", 0); }

struct FreeLook {
    double wall = 0;     // seconds since the watching began
    int64_t frames = 0;  // the recording's length then
    MoviePictureNumber shown;
    // A look takes time (on a busy machine, a long time), and the picture
    // was read somewhere within it: the recording's length read before the
    // look began and after it surely ended, with the wall clock's times of
    // those reads, bound the sound's time at the reading.
    int64_t framesBefore = 0, framesAfter = 0;
    double wallBefore = 0, wallAfter = 0;
};

// The recording's length, read between two times of the wall clock.
struct SizeMark {
    double from = 0, to = 0;  // wall seconds just before and just after the read
    int64_t frames = 0;
};

// What the looks of a run saw against the recorded sound.
struct LookStats {
    int count = 0;                // looks that found the movie playing
    double picturesPerSound = 0;  // seconds of movie the pictures went per second of recorded sound
    double lagMedian = 0, lag95 = 0, lagFirst = 0, lagLast = 0;
    // How far the picture shown was ahead of the sound: `ahead` against the
    // recording's length after the look (the most sound there can have been
    // at the reading), `aheadByStamp` against its length at the look's stamp
    // (the middle of the look, or between two reads of the length).
    double ahead = 0, aheadByStamp = 0;
    FreeLook mostAhead, mostAheadByStamp;  // the looks that gave them
};

struct FreeRun {
    int mix = 0;  // index into kFreeMovies
    std::vector<FreeLook> looks;
    std::vector<SizeMark> sizes;
    std::vector<std::string> failures;
    double loadLow = 1e9, loadHigh = 0;
    // Judged at the end:
    double pace = 0;  // seconds of sound mixed per wall second while the movie played
    int64_t origin = 0;  // the recording's frame where the movie's time 0 was mixed
    LookStats seen;   // left at nothing when too few looks found the movie playing
    int beepsLost = 0, beepsBroken = 0;
    std::string trace;  // the engine's stderr: its movie trace, and any other line indented
    int windowMoves = 0;  // times the window was found away from where the test put it
    std::string windowFound;  // where, and when
    // With a screen grabber the looks are timed by when it read the screen;
    // these are the same pictures timed by when they came out of it, as a
    // reader of its output alone would time them.
    std::vector<FreeLook> arrivals;
    LookStats asArrived;
};

double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// The beeps that are not whole: somewhere in their first 45 ms a millisecond
// or more lies below a thirtieth of the tone's peak (a 1 kHz tone is that
// quiet for a few samples at a time only).
int BrokenBeeps(const std::vector<int16_t>& left, const std::vector<int64_t>& onsets) {
    int broken = 0;
    const int64_t span = kSyncSoundRate * 45 / 1000, gap = kSyncSoundRate / 1000;
    for (int64_t onset : onsets) {
        int64_t quiet = 0;
        bool gapped = false;
        for (int64_t i = onset; i < onset + span && i < static_cast<int64_t>(left.size()) && !gapped; ++i) {
            quiet = std::abs(int{left[static_cast<size_t>(i)]}) < 400 ? quiet + 1 : 0;
            gapped = quiet >= gap;
        }
        broken += gapped;
    }
    return broken;
}

// The movie times of the beeps that the file's own sound, as FFmpeg decodes
// it, already has silence inside: WMA drops its first frame, which leaves of
// the beep at the movie's start a few milliseconds. A recording that plays
// such a beep as the file has it plays it rightly.
std::vector<double> FileCutBeeps(const fs::path& file) {
    MovieSound sound;
    std::string error;
    if (!ReadMovieSound(file.string(), kSyncSoundRate, &sound, &error)) return {};
    const LeftChannel left = LeftChannelOf(sound.frames.data(), sound.frames.size() / 2);
    std::vector<double> cut;
    for (int64_t at : left.beeps)
        if (BrokenBeeps(left.samples, {at}) > 0) cut.push_back(sound.start + static_cast<double>(at) / kSyncSoundRate);
    return cut;
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())))];
}

// The number a single row of pixels through the upper half of the number
// blocks shows, read as one row allows: without the inverted lower half that
// tells a whole picture from anything else, so a row read off to one side
// reads a number too, a wrong one.
MoviePictureNumber ReadNumberRow(const uint8_t* bgra, int width) {
    MoviePictureNumber read;
    constexpr int kBlocks = 16;
    int bits = 0;
    for (int block = 0; block < kBlocks; ++block) {
        const int cx = (2 * block + 1) * width / (2 * kBlocks);
        int sum = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            const uint8_t* p = bgra + static_cast<size_t>(std::clamp(cx + dx, 0, width - 1)) * 4;
            sum += p[0] + p[1] + p[2];
        }
        const int level = sum / 9;
        if (level > 80 && level < 176) return read;
        bits |= (level >= 176 ? 1 : 0) << block;
    }
    read.number = bits & (kMoviePictureNumbers - 1);
    read.tag = bits >> 12;
    return read;
}

// FFmpeg's x11grab as a process of its own (QORVEL_MOVIE_SYNC_GRAB: "window"
// for the whole window, "row" for one row through the number blocks), reading
// that part of the window 20 times a second into a pipe; each picture is
// stamped with the wall clock and the recording's length as it arrives. Holds
// nothing of the engine's, as a player's screen recorder would. It reads the
// window itself, not a fixed part of the screen, so a window the game moves
// after the grabber began is still the one read.
class ScreenGrab {
public:
    ScreenGrab(const std::string& mode, Window window, int width, int height, const fs::path& log,
               std::function<double()> wall, const SyncRecording& recording)
        : row_(mode == "row"), width_(width), height_(row_ ? 1 : height), wall_(std::move(wall)),
          recording_(recording), log_(log) {
        const double epoch =
            std::chrono::duration<double, std::micro>(std::chrono::system_clock::now().time_since_epoch()).count();
        epochAtZero_ = epoch - wall_() * 1e6;
        const int y = row_ ? height / 16 : 0;  // the middle of the blocks' upper half
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
        const std::string id = std::to_string(window);
        const std::string input =
            std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ":0") + "+0," + std::to_string(y);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, 2);
            // showinfo logs each picture's time stamp: the wall clock when it
            // was read from the screen, in microseconds (kept by -copyts).
            execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "info", "-nostdin", "-f", "x11grab",
                   "-draw_mouse", "0", "-framerate", "20", "-window_id", id.c_str(), "-video_size", size.c_str(), "-i", input.c_str(),
                   "-copyts", "-vf", "showinfo", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "bgra",
                   "pipe:1", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return;
        }
        reader_ = std::thread([this, fd = fds[0]] { Read(fd); });
    }
    ~ScreenGrab() { Stop(); }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
    }
    // After Stop: what each picture read showed, stamped as it arrived.
    const std::vector<FreeLook>& Looks() const { return looks_; }
    // After Stop: the wall clock's time (the test's, see `wall`) at which
    // each picture was read from the screen, from the grabber's log.
    std::vector<double> ReadTimes() const {
        std::vector<double> times;
        std::istringstream lines(ReadText(log_));
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find("] n:");
            long long n = 0, pts = 0;
            if (at == std::string::npos || std::sscanf(line.c_str() + at, "] n: %lld pts: %lld", &n, &pts) != 2 ||
                n != static_cast<long long>(times.size()))
                continue;
            times.push_back((static_cast<double>(pts) - epochAtZero_) / 1e6);
        }
        return times;
    }

private:
    void Read(int fd) {
        std::vector<uint8_t> frame(static_cast<size_t>(width_) * height_ * 4);
        for (;;) {
            size_t got = 0;
            while (got < frame.size()) {
                const ssize_t n = read(fd, frame.data() + got, frame.size() - got);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            if (got < frame.size()) break;
            FreeLook look;
            look.wall = wall_();
            look.frames = recording_.Frames();
            look.framesBefore = look.framesAfter = look.frames;
            look.wallBefore = look.wallAfter = look.wall;
            look.shown = row_ ? ReadNumberRow(frame.data(), width_)
                              : ReadMoviePictureNumber(frame.data(), width_, height_, width_ * 4);
            looks_.push_back(look);
        }
        close(fd);
    }
    bool row_;
    int width_, height_;
    std::function<double()> wall_;
    const SyncRecording& recording_;
    fs::path log_;
    double epochAtZero_ = 0;  // microseconds since the epoch at the test's wall time 0
    pid_t pid_ = -1;
    std::thread reader_;
    std::vector<FreeLook> looks_;
};

// What the looks of a run saw against the recorded sound, `origin` being
// the recording's frame where the movie's time 0 was mixed.
LookStats JudgeLooks(const std::vector<FreeLook>& looks, int64_t origin, const SyncMovie& movie) {
    LookStats stats;
    std::vector<double> lags, first, last, xs, ys;
    for (const FreeLook& look : looks) {
        if (look.shown.number < 0 || look.shown.tag != 1) continue;
        const double seconds = static_cast<double>(look.frames - origin) / kSyncSoundRate;
        if (seconds < 0 || seconds >= movie.seconds) continue;
        const double lag = std::max(0.0, seconds - static_cast<double>(look.shown.number + 1) / kSyncPictureRate);
        const double shownAt = static_cast<double>(look.shown.number) / kSyncPictureRate;
        if (shownAt - seconds > stats.aheadByStamp) {
            stats.aheadByStamp = shownAt - seconds;
            stats.mostAheadByStamp = look;
        }
        const double ahead = shownAt - static_cast<double>(look.framesAfter - origin) / kSyncSoundRate;
        if (ahead > stats.ahead) {
            stats.ahead = ahead;
            stats.mostAhead = look;
        }
        lags.push_back(lag);
        if (seconds < 5) first.push_back(lag);
        if (seconds >= movie.seconds - 5) last.push_back(lag);
        if (seconds >= 0.5 && seconds < movie.seconds - 0.5) {
            xs.push_back(seconds);
            ys.push_back(static_cast<double>(look.shown.number) / kSyncPictureRate);
        }
    }
    stats.count = static_cast<int>(xs.size());
    if (xs.size() < 10) return stats;
    stats.lagMedian = Quantile(lags, 0.5);
    stats.lag95 = Quantile(lags, 0.95);
    stats.lagFirst = Quantile(first, 0.5);
    stats.lagLast = Quantile(last, 0.5);
    // The pictures' pace: the least-squares slope of the picture's time over the sound's.
    double mx = 0, my = 0;
    for (size_t i = 0; i < xs.size(); ++i) mx += xs[i], my += ys[i];
    mx /= static_cast<double>(xs.size());
    my /= static_cast<double>(xs.size());
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < xs.size(); ++i) sxy += (xs[i] - mx) * (ys[i] - my), sxx += (xs[i] - mx) * (xs[i] - mx);
    stats.picturesPerSound = sxx > 0 ? sxy / sxx : 0;
    return stats;
}

// A look against the recording around it, for the notes.
std::string LookReport(const FreeLook& look, int64_t origin) {
    const auto movieTime = [origin](int64_t frames) { return static_cast<double>(frames - origin) / kSyncSoundRate; };
    char line[300];
    std::snprintf(line, sizeof line,
                  "picture %d (%.3f s) read at %.3f s of the wall clock, stamped at sound %.3f s; the recording held "
                  "%.3f s at %.3f s and %.3f s at %.3f s",
                  look.shown.number, static_cast<double>(look.shown.number) / kSyncPictureRate, look.wall,
                  movieTime(look.frames), movieTime(look.framesBefore), look.wallBefore, movieTime(look.framesAfter),
                  look.wallAfter);
    return line;
}

// Judges a run from its looks, its recording and the file's beeps.
void JudgeFreeRun(FreeRun& run, const fs::path& recordingPath, const std::vector<double>& fileBeeps,
                  const std::vector<double>& cutBeeps, const SyncMovie& movie) {
    const LeftChannel left = RecordedLeftChannel(recordingPath);
    const std::vector<int64_t>& beeps = left.beeps;
    if (beeps.empty() || fileBeeps.empty()) {
        run.failures.push_back("the recording holds no beep");
        return;
    }
    // The movie's time 0 in the recording, from its first beep; a first beep
    // lost moves it by a whole second, which the checks below then show.
    const int64_t origin = beeps.front() - std::llround(fileBeeps.front() * kSyncSoundRate);
    run.origin = origin;
    const int64_t slack = kSyncSoundRate * 3 / 1000;
    for (double at : fileBeeps) {
        const int64_t due = origin + std::llround(at * kSyncSoundRate);
        if (std::none_of(beeps.begin(), beeps.end(), [&](int64_t b) { return std::llabs(b - due) <= slack; })) {
            ++run.beepsLost;
            run.failures.push_back("the beep at " + Seconds(at) + " of the movie is not in the recording where due");
        }
    }
    // Beeps the file itself has cut are not the engine's to keep whole.
    std::vector<int64_t> whole;
    for (int64_t b : beeps) {
        const double at = static_cast<double>(b - origin) / kSyncSoundRate;
        if (std::none_of(cutBeeps.begin(), cutBeeps.end(), [&](double cut) { return std::abs(cut - at) <= 0.003; }))
            whole.push_back(b);
    }
    run.beepsBroken = BrokenBeeps(left.samples, whole);
    if (run.beepsBroken > 0) run.failures.push_back(std::to_string(run.beepsBroken) + " beeps have silence inside");

    const LookStats stats = JudgeLooks(run.looks, origin, movie);
    if (stats.count < 10) {
        run.failures.push_back("only " + std::to_string(stats.count) + " looks found the movie playing");
        return;
    }
    run.seen = stats;
    if (!run.arrivals.empty()) run.asArrived = JudgeLooks(run.arrivals, origin, movie);
    // The mix's pace by the wall clock while the movie played.
    const SizeMark* from = nullptr;
    const SizeMark* to = nullptr;
    for (const SizeMark& size : run.sizes) {
        if (size.frames < origin) continue;
        if (!from) from = &size;
        if (size.frames <= origin + int64_t{movie.seconds} * kSyncSoundRate) to = &size;
    }
    if (from && to && to->from - from->from > 1)
        run.pace = static_cast<double>(to->frames - from->frames) / kSyncSoundRate / (to->from - from->from);
    if (stats.picturesPerSound < 0.98 || stats.picturesPerSound > 1.02)
        run.failures.push_back("the pictures went " + std::to_string(stats.picturesPerSound) +
                               " s of movie per second of recorded sound");
    if (stats.lagMedian >= 0.1) run.failures.push_back("median lag " + Seconds(stats.lagMedian));
    if (stats.lag95 >= 0.35) run.failures.push_back("95th percentile of the lag " + Seconds(stats.lag95));
    // The clock between two mixes runs on up to the frames the last one
    // handed out, a device period past the sound mixed; and a look may fall
    // just as the window turns to the next picture.
    constexpr double kMostAhead = 2048.0 / kSyncSoundRate + 1.0 / kSyncPictureRate;
    if (stats.ahead > kMostAhead)
        run.failures.push_back("a picture was shown " + Seconds(stats.ahead) + " ahead of the recorded sound: " +
                               LookReport(stats.mostAhead, origin));
}

// What the engines of a round share, as two copies of games a player starts
// share them (QORVEL_MOVIE_SYNC_SHARE, a list of): "runtime", one
// XDG_RUNTIME_DIR (its lock files and sockets); "recording", one sound file
// that every engine's disk driver writes and every watcher reads, as SDL's
// default file in a shared working folder would be (each driver writes it at
// its own offset); "stream", one recording of everything every driver wrote,
// one after the other, as one pipe into one file gives it; "default", no
// SDL_DISKAUDIOFILE at all, each watcher reading the default file in its
// engine's folder. Without the list each engine has its own of each. HOME
// (the save folder) and the X display are always shared.
class FreeSharing {
public:
    FreeSharing() = default;
    explicit FreeSharing(int round) {
        const char* list = std::getenv("QORVEL_MOVIE_SYNC_SHARE");
        if (!list || !*list) return;
        const fs::path dir = MakeTempDir("movie-free-round" + std::to_string(round));
        std::istringstream in(list);
        for (std::string item; std::getline(in, item, ',');) {
            if (item == "runtime") {
                runtime = dir / "runtime";
                mkdir(runtime.c_str(), 0700);
                // With one runtime folder, engines started at the same moment
                // meet in the start-up lock, where all but one end (as they
                // should): a player starts the second copy a moment later.
                startStagger = 2;
            } else if (item == "recording") {
                recording = dir / "sound.raw";
            } else if (item == "stream") {
                recording = dir / "sound.raw";
                written = dir / "sound.fifo";
                if (mkfifo(written.c_str(), 0600) == 0) reader_ = std::thread([this] { Gather(); });
            } else if (item == "default") {
                defaultRecording = true;
            }
        }
    }
    FreeSharing(const FreeSharing&) = delete;
    FreeSharing& operator=(const FreeSharing&) = delete;
    ~FreeSharing() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }

    fs::path runtime;    // empty: each engine its own
    fs::path recording;  // empty: each engine its own
    fs::path written;    // where the engines write, when not the recording itself
    bool defaultRecording = false;
    double startStagger = 0;

private:
    // Copies whatever any engine wrote into the pipe to the recording, as it comes.
    void Gather() {
        // Opened for reading and writing, so that the pipe neither blocks the
        // first writer's open nor ends when the last writer has closed it.
        const int from = open(written.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const int to = open(recording.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char> bytes(1 << 16);
        while (from >= 0 && to >= 0) {
            pollfd ready{from, POLLIN, 0};
            const bool readable = poll(&ready, 1, 20) == 1;
            const ssize_t got = readable ? read(from, bytes.data(), bytes.size()) : 0;
            if (got > 0 && write(to, bytes.data(), static_cast<size_t>(got)) != got) break;
            if (got <= 0 && stop_) break;
        }
        if (from >= 0) close(from);
        if (to >= 0) close(to);
    }
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// One engine playing one movie, watched without holding anything.
void PlayFree(FreeRun& run, const std::string& title, int left, const FreeSharing& sharing = {}, int order = 0) {
    const SyncMovie& movie = kFreeMovies[run.mix];
    const std::vector<SyncMovie> movies = SyncMoviesOfLength({movie});
    const fs::path work = MakeTempDir("movie-free");
    const fs::path game = work / "game";
    std::vector<std::vector<double>> fileBeeps;
    std::string error;
    if (!MakeSyncGame(game, title, movies, &fileBeeps, &error)) {
        run.failures.push_back("the game could not be made: " + error);
        return;
    }
    const fs::path recordingPath = sharing.defaultRecording ? game / "sdlaudio.raw"
                                   : sharing.recording.empty() ? work / "sound.raw"
                                                               : sharing.recording;
    std::vector<std::pair<std::string, std::string>> environment;
    if (!sharing.written.empty()) environment.emplace_back("SDL_DISKAUDIOFILE", sharing.written.string());
    if (!sharing.runtime.empty()) environment.emplace_back("XDG_RUNTIME_DIR", sharing.runtime.string());
    if (sharing.defaultRecording) environment.emplace_back("SDL_DISKAUDIOFILE", "");
    const BusyLoopThreads loops(BusyLoops());
    const std::string stderrPath = (work / "stderr.txt").string();
    usleep(static_cast<useconds_t>(sharing.startStagger * order * 1e6));
    EngineProcess engine(game, recordingPath, stderrPath, environment);
    if (engine.pid <= 0) {
        run.failures.push_back("the engine could not be started");
        return;
    }
    SyncWindow window(title, left);
    SyncRecording recording(recordingPath);
    const auto begin = SyncClock::now();
    const auto bound = begin + std::chrono::seconds(120 + 3 * movies.front().seconds);
    while (!engine.Ended() && SyncClock::now() < bound && !window.Find()) usleep(20000);
    const auto wall = [begin] { return std::chrono::duration<double>(SyncClock::now() - begin).count(); };
    // With a screen grabber the test itself only keeps the window in place.
    std::unique_ptr<ScreenGrab> grab;
    const char* grabMode = std::getenv("QORVEL_MOVIE_SYNC_GRAB");
    if (grabMode && *grabMode && !engine.Ended()) {
        window.KeepPlace();
        // The grabber can read a window only while it is on the screen.
        while (!engine.Ended() && SyncClock::now() < bound && !window.Viewable()) usleep(20000);
        int x = 0, y = 0, width = 0, height = 0;
        if (!window.Place(&x, &y, &width, &height)) {
            run.failures.push_back("the window to grab is gone");
            return;
        }
        grab = std::make_unique<ScreenGrab>(grabMode, window.Id(), width, height, work / "grab.log", wall, recording);
    }
    // A tick every 10 ms by the wall clock; every fifth one reads the window.
    auto next = SyncClock::now();
    for (int tick = 0; !engine.Ended() && SyncClock::now() < bound; ++tick) {
        SizeMark size;
        size.from = wall();
        size.frames = recording.Frames();
        size.to = wall();
        run.sizes.push_back(size);
        if (tick % 5 == 0 && !grab) {
            FreeLook look;
            look.framesBefore = recording.Frames();
            look.wallBefore = wall();
            look.shown = window.Read();
            look.wallAfter = wall();
            look.framesAfter = recording.Frames();
            look.frames = (look.framesBefore + look.framesAfter) / 2;
            look.wall = (look.wallBefore + look.wallAfter) / 2;
            run.looks.push_back(look);
        }
        std::string found;
        if (tick % 50 == 0 && window.KeepPlace(&found)) {
            ++run.windowMoves;
            run.windowFound += " " + found + " at " + Seconds(wall());
        }
        if (tick % 100 == 0) {
            const double load = LoadAverage();
            run.loadLow = std::min(run.loadLow, load);
            run.loadHigh = std::max(run.loadHigh, load);
        }
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
        if (SyncClock::now() > next + std::chrono::milliseconds(100)) next = SyncClock::now();
    }
    if (grab) {
        grab->Stop();
        run.arrivals = grab->Looks();
        if (run.arrivals.empty()) run.failures.push_back("the screen grabber read nothing: " + ReadText(work / "grab.log"));
        // The same pictures at the time they were read from the screen, with
        // the recording's length then (between two of its samples). The
        // picture came out of the grabber after it was read, so the length
        // read as it arrived bounds the sound at the reading from above; the
        // last length read wholly before the grabber's stamp, from below.
        const std::vector<double> times = grab->ReadTimes();
        for (size_t i = 0; i < run.arrivals.size() && i < times.size(); ++i) {
            FreeLook look = run.arrivals[i];
            look.wall = times[i];
            const auto after = std::lower_bound(run.sizes.begin(), run.sizes.end(), times[i],
                                                [](const SizeMark& m, double t) { return m.from < t; });
            if (after == run.sizes.begin() || after == run.sizes.end()) continue;
            const auto before = after - 1;
            const double share = (times[i] - before->from) / std::max(1e-9, after->from - before->from);
            look.frames = before->frames + std::llround(share * static_cast<double>(after->frames - before->frames));
            look.framesAfter = run.arrivals[i].frames;
            look.wallAfter = run.arrivals[i].wall;
            for (auto mark = after; mark != run.sizes.begin();)
                if ((--mark)->to <= times[i]) {
                    look.framesBefore = mark->frames;
                    look.wallBefore = mark->to;
                    break;
                }
            run.looks.push_back(look);
        }
    }
    if (!engine.ended) {
        run.failures.push_back("the game did not end within its bound");
        return;
    }
    std::istringstream lines(ReadText(stderrPath));
    for (std::string line; std::getline(lines, line);)
        run.trace += (line.find("movie trace") != std::string::npos ? "" : "  ") + line + "\n";
    if (!WIFEXITED(engine.status) || WEXITSTATUS(engine.status) != 0) {
        run.failures.push_back("the game ended with status " + std::to_string(engine.status) + ": " +
                               ReadText(stderrPath));
        return;
    }
    JudgeFreeRun(run, recordingPath, fileBeeps.front(), FileCutBeeps(game / "movies" / movie.file), movies.front());
}

std::string FreeRunLine(const FreeRun& run) {
    char arrived[200] = "";
    if (!run.arrivals.empty())
        std::snprintf(arrived, sizeof arrived,
                      "; as the grabber's pictures arrived: pictures per second of sound %.3f, lag median %.3f s, "
                      "95%% %.3f s",
                      run.asArrived.picturesPerSound, run.asArrived.lagMedian, run.asArrived.lag95);
    char line[900];
    std::snprintf(line, sizeof line,
                  "%s: load %.0f-%.0f, mix pace %.3f, pictures per second of sound %.3f, lag median %.3f s, "
                  "95%% %.3f s, first 5 s %.3f s, last 5 s %.3f s, ahead %.3f s (%.3f s by the looks' stamps), beeps lost %d, "
                  "broken %d, "
                  "window moved back %d times%s%s",
                  kFreeMovies[run.mix].file, run.loadLow, run.loadHigh, run.pace, run.seen.picturesPerSound,
                  run.seen.lagMedian, run.seen.lag95, run.seen.lagFirst, run.seen.lagLast, run.seen.ahead, run.seen.aheadByStamp, run.beepsLost, run.beepsBroken, run.windowMoves,
                  run.windowFound.empty() ? "" : (" (found at" + run.windowFound + ")").c_str(), arrived);
    return line;
}

std::string FreeTable(const std::vector<FreeRun>& runs) {
    std::string table = "| mix | runs | failed | load | mix pace | pictures per second of sound | median lag (worst) | "
                        "95th percentile (worst) | median lag first -> last 5 s (worst) | ahead (worst) | beeps lost | beeps broken |\n"
                        "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (size_t m = 0; m < std::size(kFreeMovies); ++m) {
        int count = 0, failed = 0, lost = 0, broken = 0;
        double loadLow = 1e9, loadHigh = 0, paceLow = 1e9, paceHigh = 0, ppsLow = 1e9, ppsHigh = 0, median = 0,
               p95 = 0, first = 0, last = 0, ahead = 0;
        for (const FreeRun& run : runs) {
            if (run.mix != static_cast<int>(m)) continue;
            ++count;
            failed += !run.failures.empty();
            lost += run.beepsLost;
            broken += run.beepsBroken;
            loadLow = std::min(loadLow, run.loadLow);
            loadHigh = std::max(loadHigh, run.loadHigh);
            paceLow = std::min(paceLow, run.pace);
            paceHigh = std::max(paceHigh, run.pace);
            ppsLow = std::min(ppsLow, run.seen.picturesPerSound);
            ppsHigh = std::max(ppsHigh, run.seen.picturesPerSound);
            median = std::max(median, run.seen.lagMedian);
            p95 = std::max(p95, run.seen.lag95);
            first = std::max(first, run.seen.lagFirst);
            last = std::max(last, run.seen.lagLast);
            ahead = std::max(ahead, run.seen.ahead);
        }
        if (count == 0) continue;
        char line[400];
        std::snprintf(line, sizeof line,
                      "| %s (%s + %s) | %d | %d | %.0f-%.0f | %.2f-%.2f | %.3f-%.3f | %.3f s | %.3f s | %.3f -> %.3f s "
                      "| %.3f s | %d | %d |\n",
                      kFreeMovies[m].file, kFreeMovies[m].videoCodec, kFreeMovies[m].audioCodec, count, failed,
                      loadLow, loadHigh, paceLow, paceHigh, ppsLow, ppsHigh, median, p95, first, last, ahead, lost, broken);
        table += line;
    }
    return table;
}

std::vector<int> FreeMixes() {
    std::vector<int> mixes;
    if (const char* list = std::getenv("QORVEL_MOVIE_SYNC_MIXES")) {
        std::istringstream in(list);
        for (std::string item; std::getline(in, item, ',');) {
            const int m = std::atoi(item.c_str());
            if (m >= 1 && m <= static_cast<int>(std::size(kFreeMovies))) mixes.push_back(m - 1);
        }
    }
    if (mixes.empty())
        for (size_t m = 0; m < std::size(kSoakMovies); ++m) mixes.push_back(static_cast<int>(m));
    return mixes;
}

TEST(EndToEnd, MoviePicturesKeepToTheSoundWhileNothingHoldsTheEngine) {
    const int rounds = FreeRounds();
    if (rounds == 0) GTEST_SKIP() << "opt-in: QORVEL_MOVIE_SYNC_FREE=rounds";
    const int engines = std::clamp(EnvNumber("QORVEL_MOVIE_SYNC_ENGINES", 3), 1, 3);
    const int seconds = EnvNumber("QORVEL_MOVIE_SYNC_SECONDS", 10);
    if (!RunTestOnVirtualDisplay("EndToEnd.MoviePicturesKeepToTheSoundWhileNothingHoldsTheEngine",
                                 "QORVEL_MOVIE_SYNC_CHILD", VirtualDesktop::kBareServer,
                                 300 + rounds * (3 * seconds + 60)))
        return;
    XInitThreads();
    const LoadKeeper load(EnvNumber("QORVEL_MOVIE_SYNC_LOAD", 0));
    const std::vector<int> mixes = FreeMixes();
    std::vector<FreeRun> runs;
    std::string notes;
    for (int round = 0, next = 0; round < rounds; ++round) {
        std::vector<FreeRun> group(static_cast<size_t>(engines));
        std::vector<std::thread> watchers;
        const FreeSharing sharing(round);
        for (int e = 0; e < engines; ++e) {
            group[static_cast<size_t>(e)].mix = mixes[static_cast<size_t>(next++) % mixes.size()];
            watchers.emplace_back([&group, &sharing, e] {
                // Side by side, each moved (one left where the game put it would lie under another).
                PlayFree(group[static_cast<size_t>(e)], std::string(kSyncTitle) + "F" + std::to_string(e), 1 + 340 * e,
                         sharing, e);
            });
        }
        for (std::thread& w : watchers) w.join();
        for (FreeRun& run : group) {
            const std::string line = "round " + std::to_string(round + 1) + ": " + FreeRunLine(run);
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            notes += line + "\n";
            // The looks that put the picture furthest ahead, each way it is measured.
            if (run.seen.ahead > 0)
                notes += "  most ahead by the recording after the look: " + LookReport(run.seen.mostAhead, run.origin) + "\n";
            if (run.seen.aheadByStamp > 0)
                notes += "  most ahead by the look's stamp: " + LookReport(run.seen.mostAheadByStamp, run.origin) + "\n";
            for (const std::string& failure : run.failures) {
                ADD_FAILURE() << "round " << round + 1 << ", " << kFreeMovies[run.mix].file << ": " << failure;
                notes += "  " + failure + "\n";
            }
            if (!run.failures.empty()) notes += run.trace;
            runs.push_back(std::move(run));
        }
    }
    const std::string table = FreeTable(runs) + "\n" + notes;
    std::printf("%s", table.c_str());
    if (const char* report = std::getenv("QORVEL_MOVIE_SYNC_REPORT")) std::ofstream(report) << table;
}

// ---- Through a sound server ---------------------------------------------------
//
// QORVEL_MOVIE_SOUND_SERVER=n: n rounds, each one movie (the first of the long
// run's mixes, QORVEL_MOVIE_SYNC_SECONDS long) played by the engine and then by
// ffplay, each through a PulseAudio server of the test's own (its own runtime
// folder, a null sink clocked by the server as a player's device is), whose
// monitor is recorded; beside QORVEL_MOVIE_SYNC_LOOPS busy loops and those that
// keep the load at QORVEL_MOVIE_SYNC_LOAD. A player that does not feed the
// server in time is heard as a pause: the beeps after it come late. The table
// gives per player the pauses a minute, their total and the longest. Needs
// pulseaudio, parec (pulseaudio-utils) and ffplay (ffmpeg).

// A program started with more variables in its environment and its output in a file.
pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                   const fs::path& output, const fs::path& folder = {}) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Waits for `pid` within `seconds`; kills it past that. True when it ended by itself with 0.
bool WaitProgram(pid_t pid, int seconds) {
    int status = 0;
    return WaitForChild(pid, &status, std::chrono::seconds(seconds)) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void EndProgram(pid_t pid) {
    kill(pid, SIGTERM);
    WaitProgram(pid, 5);
}

// A private PulseAudio server with a null sink, and the recording of its monitor.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const fs::path& dir) : dir_(dir) {
        std::ofstream(dir / "server.pa") << "load-module module-null-sink sink_name=out rate=44100 channels=2\n"
                                            "load-module module-native-protocol-unix socket="
                                         << (dir / "native").string() << " auth-anonymous=1\nset-default-sink out\n";
        server_ = StartProgram({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--disallow-exit", "-F", (dir / "server.pa").string(), "--log-target=stderr"},
                               Environment(), dir / "server.log");
        for (int i = 0; i < 500 && !fs::exists(dir / "native"); ++i) usleep(20000);
        recorder_ = StartProgram({"parec", "-d", "out.monitor", "--format=s16le", "--rate=44100", "--channels=2",
                                  "--latency-msec=20", "--file-format=raw", (dir / "heard.raw").string()},
                                 Environment(), dir / "parec.log");
        for (int i = 0; i < 500 && !fs::exists(dir / "heard.raw"); ++i) usleep(20000);
    }
    ~PrivateSoundServer() {
        if (recorder_ > 0) EndProgram(recorder_);
        if (server_ > 0) EndProgram(server_);
    }
    bool Ready() const { return fs::exists(dir_ / "native") && fs::exists(dir_ / "heard.raw"); }
    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {{"XDG_RUNTIME_DIR", dir_.string()},
                {"HOME", dir_.string()},
                {"PULSE_RUNTIME_PATH", (dir_ / "runtime").string()},
                {"PULSE_STATE_PATH", (dir_ / "state").string()},
                {"PULSE_SERVER", "unix:" + (dir_ / "native").string()},
                {"SDL_AUDIODRIVER", "pulseaudio"}};
    }
    fs::path Heard() const { return dir_ / "heard.raw"; }

private:
    fs::path dir_;
    pid_t server_ = -1, recorder_ = -1;
};

struct HeardPauses {
    int beeps = 0, pauses = 0, gapped = 0, short_ = 0;
    double total = 0, longest = 0, seconds = 0;
    double loadLow = 1e9, loadHigh = 0;
    std::string failure;
};

// The pauses in what the server played: a beep more than 5 ms later than a
// second after the one before it came after that much silence the player
// did not feed in time (the server plays silence when a client runs dry).
HeardPauses PausesHeard(const fs::path& heard) {
    HeardPauses p;
    const LeftChannel left = RecordedLeftChannel(heard);
    const std::vector<int64_t>& beeps = left.beeps;
    p.beeps = static_cast<int>(beeps.size());
    p.gapped = BrokenBeeps(left.samples, beeps);
    if (beeps.size() < 2) {
        p.failure = "fewer than two beeps heard";
        return p;
    }
    p.seconds = static_cast<double>(beeps.back() - beeps.front()) / kSyncSoundRate;
    for (size_t i = 1; i < beeps.size(); ++i) {
        const double extra = static_cast<double>(beeps[i] - beeps[i - 1]) / kSyncSoundRate - 1;
        if (extra > 0.005) {
            ++p.pauses;
            p.total += extra;
            p.longest = std::max(p.longest, extra);
        } else if (extra < -0.005) {
            ++p.short_;  // the recording itself lost sound
        }
    }
    return p;
}

// One player through its own server: "engine" or "ffplay".
HeardPauses PlayThroughServer(const std::string& player, const fs::path& game, const std::string& movie) {
    const fs::path dir = MakeTempDir("movie-server");
    PrivateSoundServer server(dir);
    HeardPauses result;
    if (!server.Ready()) {
        result.failure = "the sound server or its recorder did not start: " + ReadText(dir / "server.log") +
                         ReadText(dir / "parec.log");
        return result;
    }
    const auto watchLoad = [&result] {
        const double load = LoadAverage();
        result.loadLow = std::min(result.loadLow, load);
        result.loadHigh = std::max(result.loadHigh, load);
    };
    watchLoad();
    bool ok = false;
    if (player == "engine") {
        EngineProcess engine(game, dir / "unused.raw", (dir / "engine.log").string(), server.Environment());
        const auto bound = SyncClock::now() + std::chrono::seconds(120 + 3 * EnvNumber("QORVEL_MOVIE_SYNC_SECONDS", 10));
        while (!engine.Ended() && SyncClock::now() < bound) {
            usleep(100000);
            watchLoad();
        }
        ok = engine.ended && WIFEXITED(engine.status) && WEXITSTATUS(engine.status) == 0;
        if (!ok) result.failure = "the engine did not end well: " + ReadText(dir / "engine.log");
    } else {
        const pid_t pid = StartProgram({"ffplay", "-nodisp", "-autoexit", "-loglevel", "error", movie},
                                       server.Environment(), dir / "ffplay.log");
        ok = WaitProgram(pid, 120 + 3 * EnvNumber("QORVEL_MOVIE_SYNC_SECONDS", 10));
        watchLoad();
        if (!ok) result.failure = "ffplay did not end well: " + ReadText(dir / "ffplay.log");
    }
    usleep(300000);  // the server plays out what it holds
    const HeardPauses heard = PausesHeard(server.Heard());
    const std::string failure = result.failure;
    const double low = result.loadLow, high = result.loadHigh;
    result = heard;
    result.loadLow = low;
    result.loadHigh = high;
    if (!failure.empty()) result.failure = failure;
    return result;
}

TEST(EndToEnd, MovieSoundThroughASoundServerPausesNoMoreThanFfplay) {
    const int rounds = EnvNumber("QORVEL_MOVIE_SOUND_SERVER", 0);
    if (rounds == 0) GTEST_SKIP() << "opt-in: QORVEL_MOVIE_SOUND_SERVER=rounds";
    for (const char* tool : {"pulseaudio", "parec", "ffplay"})
        if (std::system((std::string("command -v ") + tool + " > /dev/null").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed";
    const int seconds = EnvNumber("QORVEL_MOVIE_SYNC_SECONDS", 10);
    if (!RunTestOnVirtualDisplay("EndToEnd.MovieSoundThroughASoundServerPausesNoMoreThanFfplay",
                                 "QORVEL_MOVIE_SYNC_CHILD", VirtualDesktop::kBareServer,
                                 300 + rounds * (2 * seconds + 120)))
        return;
    const LoadKeeper load(EnvNumber("QORVEL_MOVIE_SYNC_LOAD", 0));
    const BusyLoopThreads loops(BusyLoops());
    const fs::path work = MakeTempDir("movie-server-game");
    std::vector<std::vector<double>> fileBeeps;
    std::string error;
    const std::vector<SyncMovie> movies = SyncMoviesOfLength({kSoakMovies[0]});
    ASSERT_TRUE(MakeSyncGame(work / "game", std::string(kSyncTitle) + "S", movies, &fileBeeps, &error)) << error;
    const std::string movie = (work / "game" / "movies" / movies.front().file).string();
    std::map<std::string, std::vector<HeardPauses>> heard;
    std::string notes;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string player : {"engine", "ffplay"}) {
            const HeardPauses p = PlayThroughServer(player, work / "game", movie);
            char line[300];
            std::snprintf(line, sizeof line,
                          "round %d, %s: load %.0f-%.0f, %d beeps over %.1f s, %d pauses (%.3f s in all, longest "
                          "%.3f s), %d beeps with silence inside, %d intervals short (the recording lost sound)\n",
                          round + 1, player.c_str(), p.loadLow, p.loadHigh, p.beeps, p.seconds, p.pauses, p.total,
                          p.longest, p.gapped, p.short_);
            std::printf("%s", line);
            std::fflush(stdout);
            notes += line;
            if (!p.failure.empty()) ADD_FAILURE() << player << ": " << p.failure;
            heard[player].push_back(p);
        }
    }
    std::string table = "| player | runs | load | pauses a minute | seconds paused a minute | longest pause | beeps with "
                        "silence inside |\n|---|---|---|---|---|---|---|\n";
    double perMinute[2] = {}, pausedPerMinute[2] = {};
    int index = 0;
    for (const std::string player : {"engine", "ffplay"}) {
        double minutes = 0, total = 0, longest = 0, low = 1e9, high = 0;
        int pauses = 0, gapped = 0;
        for (const HeardPauses& p : heard[player]) {
            minutes += p.seconds / 60;
            pauses += p.pauses;
            total += p.total;
            longest = std::max(longest, p.longest);
            gapped += p.gapped;
            low = std::min(low, p.loadLow);
            high = std::max(high, p.loadHigh);
        }
        perMinute[index] = pauses / std::max(minutes, 1e-9);
        pausedPerMinute[index] = total / std::max(minutes, 1e-9);
        char line[300];
        std::snprintf(line, sizeof line, "| %s | %zu | %.0f-%.0f | %.1f | %.3f s | %.3f s | %d |\n", player.c_str(),
                      heard[player].size(), low, high, perMinute[index], pausedPerMinute[index], longest, gapped);
        table += line;
        ++index;
    }
    table += "\n" + notes;
    std::printf("%s", table.c_str());
    if (const char* report = std::getenv("QORVEL_MOVIE_SYNC_REPORT")) std::ofstream(report) << table;
    EXPECT_LE(perMinute[0], perMinute[1]) << "the engine's sound paused more often than ffplay's";
    EXPECT_LE(pausedPerMinute[0], pausedPerMinute[1]) << "the engine's sound paused longer than ffplay's";
}

}  // namespace
