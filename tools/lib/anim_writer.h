// Writing JPEG-frame animation files (the layout is described in
// graphics/anim_file.h): used by qv-anim, the demo's asset tool and the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One frame: width x height pixels of B, G, R, A bytes, rows top-down.
struct AnimFrameImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

struct AnimWriterOptions {
    int32_t alphaFlag = 0;  // 1: every frame carries its alpha bytes as a grey JPEG
    int quality = 90;       // JPEG quality of both parts, 1..100
    int32_t info[3] = {};   // handed back to scripts, not used by the engine
};

// One frame's two JPEG streams, unscrambled (the alpha part may be empty).
struct AnimFrameParts {
    std::vector<uint8_t> colour;
    std::vector<uint8_t> alpha;
};

// Baseline JPEG of `components` (1 grey or 3 RGB) samples per pixel. Empty
// when the library refuses the image.
std::vector<uint8_t> EncodeJpegSamples(int width, int height, int components, const uint8_t* samples, int quality);

// The file around ready JPEG streams: header, tables, then each frame's
// scrambled colour and alpha parts one after the other.
std::vector<uint8_t> BuildAnimFileFromParts(const std::vector<AnimFrameParts>& frames, int32_t alphaFlag,
                                            const int32_t (&info)[3]);

// Encodes every frame (and, with an alpha flag other than 0, its alpha bytes)
// and builds the file. False with `error` set when a frame is empty or cannot
// be encoded.
bool BuildAnimFile(const std::vector<AnimFrameImage>& frames, const AnimWriterOptions& options,
                   std::vector<uint8_t>* out, std::string* error);

// Reads every ".png" file of `folder` (UTF-8 host path) in name order as one
// frame each. False with `error` set when there is none or one cannot be read.
bool ReadPngFrameFolder(const std::string& folder, std::vector<AnimFrameImage>* frames, std::string* error);
