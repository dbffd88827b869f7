/*
 * Writes the demo's images and sounds to disk: PNG through libpng, WAV assembled as little-endian
 * bytes in memory, and Ogg Vorbis from EncodeOggVorbis. Each writer opens its file through
 * OpenForWriting and finishes through CloseChecked, so a failed open, a buffered write error or a
 * failed close each print a message to standard error and make the writer return false.
 */
#include "tools/demo-assets/asset_writers.h"

#include "tools/lib/ogg_encoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenForWriting(const std::string& path) {
    FilePtr file(fopen(path.c_str(), "wb"));
    if (!file) perror(path.c_str());
    return file;
}

// Flushing first makes buffered write errors show up. The file is then released so the deleter
// does not close it a second time, and both results are combined.
bool CloseChecked(FilePtr file, const std::string& path) {
    bool ok = fflush(file.get()) == 0 && ferror(file.get()) == 0;
    ok = fclose(file.release()) == 0 && ok;
    if (!ok) fprintf(stderr, "%s: write failed\n", path.c_str());
    return ok;
}

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

}  // namespace

bool WritePngFile(const std::string& path, const RgbaImage& image, bool withAlpha) {
    FilePtr file = OpenForWriting(path);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        fprintf(stderr, "%s: libpng could not start\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 4);
    // libpng jumps back here on an error. The structs are destroyed, and the FilePtr destructor
    // closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fprintf(stderr, "%s: libpng failed\n", path.c_str());
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* src = &image.pixels[static_cast<size_t>(y) * image.width * 4];
        size_t n = 0;
        for (int x = 0; x < image.width; ++x) {
            // The source always has 4 bytes per pixel. Without alpha only R, G and B are copied,
            // so the row holds 3 × width bytes.
            for (int c = 0; c < (withAlpha ? 4 : 3); ++c) row[n++] = src[x * 4 + c];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return CloseChecked(std::move(file), path);
}

bool WriteWavFile(const std::string& path, const PcmSound& sound) {
    // One second of 44100 Hz stereo is 88200 samples, or 176400 bytes. The RIFF size of 36 +
    // dataBytes covers the fmt chunk and the data header.
    uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * 2);
    uint32_t blockAlign = sound.channels * 2;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutU32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(out, 16);
    PutU16(out, 1);  // PCM
    PutU16(out, sound.channels);
    PutU32(out, sound.rate);
    // The byte rate is rate × blockAlign, for example 44100 × 4 = 176400.
    PutU32(out, sound.rate * blockAlign);
    PutU16(out, blockAlign);
    PutU16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutU32(out, dataBytes);
    for (int16_t s : sound.samples) PutU16(out, static_cast<uint16_t>(s));
    FilePtr file = OpenForWriting(path);
    if (!file) return false;
    fwrite(out.data(), 1, out.size(), file.get());
    return CloseChecked(std::move(file), path);
}

bool WriteOggVorbisFile(const std::string& path, const PcmSound& sound, float quality) {
    std::vector<float> samples(sound.samples.size());
    // Scales the samples into the range −1 to 1: −32768 becomes −1.0 and 32767 becomes just under
    // 1.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = sound.samples[i] / 32768.0f;
    // A fixed serial number keeps the output reproducible.
    const std::vector<uint8_t> bytes = EncodeOggVorbis(sound.channels, sound.rate, samples, quality, 0x51564445);
    // An empty result is how the encoder signals that it refused the channel count, rate or
    // quality.
    if (bytes.empty()) {
        fprintf(stderr, "%s: the Vorbis encoder refused the format\n", path.c_str());
        return false;
    }
    FilePtr file = OpenForWriting(path);
    if (!file) return false;
    fwrite(bytes.data(), 1, bytes.size(), file.get());
    return CloseChecked(std::move(file), path);
}
