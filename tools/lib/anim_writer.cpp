/*
 * Turns BGRA frames into animation files. ReadPngFrameFolder can supply the frames. BuildAnimFile
 * splits each frame into an RGB colour plane and a grey alpha plane and encodes them with
 * EncodeJpegSamples. BuildAnimFileFromParts then lays out the header, the three tables and the
 * scrambled streams. EncodeJpegSamples drives libjpeg through CompressSamples, whose setjmp turns
 * library errors into a false result. No function here keeps state between calls.
 */
#include "tools/lib/anim_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/anim_scramble.h"
#include "graphics/anim_file.h"
#include "graphics/image_decoding.h"
#include "graphics/jpeg_memory.h"

namespace {

// Writes v in little-endian order over four bytes that must already exist at that position:
// 0x01020304 becomes 04 03 02 01.
void PutInt32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool CompressSamples(jpeg_compress_struct* codec, JpegErrorState* errors, int width, int height, int components,
                     const uint8_t* samples, int quality, unsigned char** buffer, unsigned long* size) {
    // A longjmp to errors->resume returns here with a nonzero value, so any later library failure
    // ends the call with false.
    if (setjmp(errors->resume)) return false;
    jpeg_create_compress(codec);
    // libjpeg allocates the output buffer and updates buffer and size as the buffer grows.
    jpeg_mem_dest(codec, buffer, size);
    codec->image_width = static_cast<JDIMENSION>(width);
    codec->image_height = static_cast<JDIMENSION>(height);
    codec->input_components = components;
    codec->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(codec);
    // TRUE keeps the quantisation tables baseline-compatible.
    jpeg_set_quality(codec, quality, TRUE);
    jpeg_start_compress(codec, TRUE);
    while (codec->next_scanline < codec->image_height) {
        // Rows are packed with no padding: with width 3 and 3 components, row 2 starts at byte 18.
        JSAMPROW row = const_cast<JSAMPROW>(samples + static_cast<size_t>(codec->next_scanline) * width * components);
        jpeg_write_scanlines(codec, &row, 1);
    }
    jpeg_finish_compress(codec);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpegSamples(int width, int height, int components, const uint8_t* samples, int quality) {
    jpeg_compress_struct codec{};
    JpegErrorState errors{};
    codec.err = InitJpegErrorState(&errors);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = CompressSamples(&codec, &errors, width, height, components, samples, quality, &buffer, &size);
    std::vector<uint8_t> out;
    // The bytes are copied before jpeg_destroy_compress so they outlive the codec. A failed
    // compression gives an empty vector.
    if (ok && buffer) out.assign(buffer, buffer + size);
    jpeg_destroy_compress(&codec);
    // A tool's error path: the library's output buffer is dropped with the codec's.
    if (ok) std::free(buffer);
    return out;
}

std::vector<uint8_t> BuildAnimFileFromParts(const std::vector<AnimFrameParts>& frames, int32_t alphaFlag,
                                            const int32_t (&info)[3]) {
    const size_t n = frames.size();
    // The file is the header followed by three tables of n 32-bit entries: start offsets, colour
    // sizes and alpha sizes. With n = 2 the tables take 24 bytes.
    std::vector<uint8_t> out(kAnimHeaderSize + 12 * n, 0);
    std::copy_n("QVANIM\0\1", 8, out.begin());
    PutInt32(out, 8, static_cast<uint32_t>(n));
    PutInt32(out, 12, static_cast<uint32_t>(alphaFlag));
    for (int k = 0; k < 3; ++k) PutInt32(out, 16 + 4 * static_cast<size_t>(k), static_cast<uint32_t>(info[k]));
    for (size_t i = 0; i < n; ++i) {
        // The current end of the output is where frame i's colour part begins, and its alpha part
        // follows directly after it.
        PutInt32(out, kAnimHeaderSize + 4 * i, static_cast<uint32_t>(out.size()));
        PutInt32(out, kAnimHeaderSize + 4 * (n + i), static_cast<uint32_t>(frames[i].colour.size()));
        PutInt32(out, kAnimHeaderSize + 4 * (2 * n + i), static_cast<uint32_t>(frames[i].alpha.size()));
        for (const std::vector<uint8_t>* part : {&frames[i].colour, &frames[i].alpha}) {
            const size_t at = out.size();
            out.insert(out.end(), part->begin(), part->end());
            // Scrambles only the bytes just appended, in place, so the size already written to the
            // table still holds.
            ScrambleAnimPart(out.data() + at, part->size());
        }
    }
    return out;
}

bool BuildAnimFile(const std::vector<AnimFrameImage>& frames, const AnimWriterOptions& options,
                   std::vector<uint8_t>* out, std::string* error) {
    std::vector<AnimFrameParts> parts;
    for (size_t i = 0; i < frames.size(); ++i) {
        const AnimFrameImage& f = frames[i];
        // Computed in size_t so that large dimensions do not overflow an int.
        const size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
        // Zero or negative sizes and a buffer shorter than width x height x 4 share one message.
        if (f.width < 1 || f.height < 1 || f.bgra.size() < pixels * 4) {
            *error = "frame " + std::to_string(i) + " is empty";
            return false;
        }
        std::vector<uint8_t> rgb(pixels * 3), grey(pixels);
        // Swaps B and R into RGB order and moves alpha to its own plane: BGRA bytes 10 20 30 40
        // give RGB 30 20 10 and grey 40.
        for (size_t p = 0; p < pixels; ++p) {
            rgb[3 * p] = f.bgra[4 * p + 2];
            rgb[3 * p + 1] = f.bgra[4 * p + 1];
            rgb[3 * p + 2] = f.bgra[4 * p];
            grey[p] = f.bgra[4 * p + 3];
        }
        AnimFrameParts part;
        part.colour = EncodeJpegSamples(f.width, f.height, 3, rgb.data(), options.quality);
        // Without the flag, the alpha part stays empty and its table entry is 0.
        if (options.alphaFlag != 0) part.alpha = EncodeJpegSamples(f.width, f.height, 1, grey.data(), options.quality);
        if (part.colour.empty() || (options.alphaFlag != 0 && part.alpha.empty())) {
            *error = "frame " + std::to_string(i) + " cannot be encoded";
            return false;
        }
        parts.push_back(std::move(part));
    }
    *out = BuildAnimFileFromParts(parts, options.alphaFlag, options.info);
    return true;
}

bool ReadPngFrameFolder(const std::string& folder, std::vector<AnimFrameImage>* frames, std::string* error) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code failure;
    // With an error_code, failing to open the folder ends the iteration instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, failure)) {
        std::string extension = entry.path().extension().string();
        // Lower-casing the extension lets .PNG and .Png match as well.
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && extension == ".png") files.push_back(entry.path());
    }
    if (failure) {
        *error = "cannot read the folder " + folder;
        return false;
    }
    // Path order is lexicographic, not numeric: frame10.png comes before frame2.png.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        *error = "no PNG frames in " + folder;
        return false;
    }
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        // A file that cannot be opened yields an empty vector here.
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LayerImage image;
        const int result = DecodePngBytes(bytes, &image, file.string().c_str());
        if (result != 0 || !image.pixels) {
            // Frees any buffer the decoder left before the function gives up.
            FreePixelBuffer(image.pixels);
            *error = "cannot decode " + file.string();
            return false;
        }
        AnimFrameImage frame;
        frame.width = image.width;
        frame.height = image.height;
        frame.bgra.assign(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height * 4);
        FreePixelBuffer(image.pixels);
        // Frames are appended to whatever *frames already holds, and on failure the frames read
        // earlier stay there.
        frames->push_back(std::move(frame));
    }
    return true;
}
