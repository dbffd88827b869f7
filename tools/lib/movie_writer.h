// Movie files for the tests, the benchmarks and the demo, written with FFmpeg's
// encoders: a picture of four known colour bars and a sine tone, so a test can
// check a pixel of what the engine shows and the level of what it plays.
#pragma once
#include <cstdint>
#include <string>

struct MovieWriterOptions {
    int width = 64;
    int height = 48;
    int framesPerSecond = 10;
    int frameCount = 10;
    std::string videoCodec = "mpeg4";  // an FFmpeg encoder name; empty: no video stream
    std::string audioCodec = "mp2";    // empty: no audio stream
    int sampleRate = 44100;
    int toneHz = 440;
    int amplitude = 8000;              // of the 16-bit stereo tone
    int64_t videoBitRate = 2000000;
    // A diagonal ramp moving across the bars from picture to picture, so the
    // encoder has motion to code (benchmarks); the bars' pixels then vary.
    bool motion = false;
    // Where the sound sits in the file against the pictures of the same
    // moment: this many seconds later (a file that stores its pictures first)
    // or, negative, earlier (sound first). 0: both in the order of their times.
    double soundLagSeconds = 0;
};

struct MovieBarColour {
    uint8_t r, g, b;
};
// The colour of column x of a picture `width` wide: four equal vertical bars,
// red, green, blue and light grey from left to right.
MovieBarColour MovieBarColourAt(int x, int width);

// Writes the movie; the container follows the file's extension (".avi",
// ".mpg", ".mkv", ...). False with a message in `error`.
bool WriteMovieFile(const std::string& utf8Path, const MovieWriterOptions& options, std::string* error);

// A file whose one raw video stream declares a width x height picture and holds
// no frame: a movie too large to decode, without the gigabytes of its frames.
bool WriteMovieHeaderOnly(const std::string& utf8Path, int width, int height, std::string* error);
