// Movie files for the tests, the benchmarks and the demo, written with FFmpeg's
// encoders: a picture of four known colour bars and a sine tone, so a test can
// check a pixel of what the engine shows and the level of what it plays. The
// pictures may also carry their number in blocks that survive compression and
// scaling, so a test can tell which picture a window shows.
#pragma once
#include <cstdint>
#include <string>

struct MovieWriterOptions {
    int width = 64;
    int height = 48;
    int framesPerSecond = 10;
    int frameCount = 10;
    std::string videoCodec = "mpeg4";  // an FFmpeg encoder name; empty: no video stream
    std::string audioCodec = "mp2";    // empty: no audio stream (PCM: "pcm_s16le")
    int sampleRate = 44100;
    int toneHz = 440;
    int amplitude = 8000;              // of the 16-bit stereo tone
    int64_t videoBitRate = 2000000;
    // Pictures coded between the pictures they refer to, the one after them
    // included, so the decoder hands each out only some packets after reading
    // it (H.264, MPEG-4).
    int bFrames = 0;
    // The encoder's speed preset where it has one (libx264: "veryfast", ...);
    // empty leaves its default.
    std::string preset;
    // More of the video encoder's own options, as name=value pairs joined by
    // ';' (libvpx: "ts-parameters=..." for pictures no other refers to).
    std::string videoOptions;
    // The coded picture's layout: "yuv420p", or "yuv444p" (full colour
    // resolution, which also allows odd sizes).
    std::string pixelFormat = "yuv420p";
    // Each picture carries its number (from 0, below kMoviePictureNumbers) and
    // this tag (below kMoviePictureTags) in blocks across its top, read back by
    // ReadMoviePictureNumber; -1: plain bars.
    int pictureTag = -1;
    // The tone sounds this many ms at the start of every second and is silent
    // in between, so a recording shows where each second of the movie began;
    // 0: one tone throughout.
    int beepMilliseconds = 0;
    // A diagonal ramp moving across the bars from picture to picture, so the
    // encoder has motion to code (benchmarks); the bars' pixels then vary.
    bool motion = false;
    // Where the sound sits in the file against the pictures of the same
    // moment: this many seconds later (a file that stores its pictures first)
    // or, negative, earlier (sound first). 0: both in the order of their times.
    double soundLagSeconds = 0;
    // The sound starts this many seconds after the first picture (its time
    // stamps say so), and lasts as long as the pictures from there.
    double soundDelaySeconds = 0;
};

struct MovieBarColour {
    uint8_t r, g, b;
};
// The colour of column x of a picture `width` wide: four equal vertical bars,
// red, green, blue and light grey from left to right.
MovieBarColour MovieBarColourAt(int x, int width);

// What the numbered pictures can carry.
inline constexpr int kMoviePictureNumbers = 4096;
inline constexpr int kMoviePictureTags = 16;

struct MoviePictureNumber {
    int number = -1;  // -1: no number could be read
    int tag = -1;
};
// Reads a numbered picture's number and tag from BGRA pixels showing the
// whole picture, `pitch` bytes a row, at any size from 64 x 48 on. Each block
// is written twice, once inverted: a picture that is not one whole numbered
// picture (torn, mixed, or none) reads as number -1.
MoviePictureNumber ReadMoviePictureNumber(const uint8_t* bgra, int width, int height, int pitch);

// Writes the movie; the container follows the file's extension (".avi",
// ".mpg", ".mkv", ...). False with a message in `error`.
bool WriteMovieFile(const std::string& utf8Path, const MovieWriterOptions& options, std::string* error);

// A file whose one raw video stream declares a width x height picture and holds
// no frame: a movie too large to decode, without the gigabytes of its frames.
bool WriteMovieHeaderOnly(const std::string& utf8Path, int width, int height, std::string* error);
