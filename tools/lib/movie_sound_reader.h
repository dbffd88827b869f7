// A movie file's sound as FFmpeg decodes it, for tests that check what an
// engine run played against what the file holds: encoders prime, pad and
// drop sound at a stream's start in their own ways, so the file, not the
// options it was written with, says where each of its sounds lies.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MovieSound {
    std::vector<int16_t> frames;  // interleaved stereo at the rate asked for
    // Where frames[0] lies on the movie's time line: seconds after the start
    // of the picture stream (negative: before it; the sound stream's start
    // without pictures).
    double start = 0;
};

// Decodes the first sound stream of the file at `utf8Path` to 16-bit stereo
// at `rate`. False with a message in `error`, also for a file without sound.
bool ReadMovieSound(const std::string& utf8Path, uint32_t rate, MovieSound* out, std::string* error);
