// Small image files made by the tests and benchmarks themselves: BMP and GIF
// bytes built by hand (GIF with a plain LZW encoder), PNG and JPEG written with
// the libraries.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

using ByteVec = std::vector<uint8_t>;

inline void PutLe(ByteVec& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void SetLe(ByteVec& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP with the 40-byte header: `rows` are the file's rows bottom-up without
// padding; each is padded to 4 bytes here.
inline ByteVec MakeBmp(int32_t width, int32_t height, uint16_t bits, const std::vector<ByteVec>& rows,
                     const std::vector<uint32_t>& palette = {}, uint32_t compression = 0) {
    ByteVec b;
    b.push_back('B');
    b.push_back('M');
    PutLe(b, 0, 4);  // file size, filled below
    PutLe(b, 0, 4);
    PutLe(b, static_cast<uint32_t>(54 + palette.size() * 4), 4);
    PutLe(b, 40, 4);
    PutLe(b, static_cast<uint32_t>(width), 4);
    PutLe(b, static_cast<uint32_t>(height), 4);
    PutLe(b, 1, 2);
    PutLe(b, bits, 2);
    PutLe(b, compression, 4);
    PutLe(b, 0, 4);
    PutLe(b, 2835, 4);
    PutLe(b, 2835, 4);
    PutLe(b, static_cast<uint32_t>(palette.size()), 4);
    PutLe(b, 0, 4);
    for (uint32_t quad : palette) PutLe(b, quad, 4);
    for (const ByteVec& row : rows) {
        b.insert(b.end(), row.begin(), row.end());
        while ((b.size() - 54 - palette.size() * 4) % 4) b.push_back(0);
    }
    SetLe(b, 2, static_cast<uint32_t>(b.size()), 4);
    return b;
}

// PNG of `rows` (bytes as libpng takes them for the colour type and depth).
struct PngLayout {
    uint32_t width, height;
    int bitDepth, colourType;
    bool interlaced = false;
    std::vector<png_color> palette;
    ByteVec transparency;     // tRNS of a palette image
    double gamma = 0;       // gAMA when not 0
};
inline ByteVec MakePng(const PngLayout& layout, const std::vector<ByteVec>& rows) {
    ByteVec out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<ByteVec*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    if (!layout.transparency.empty())
        png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
    if (layout.gamma != 0) png_set_gAMA(png, info, layout.gamma);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (const ByteVec& row : rows) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// PNG files taken apart and put together chunk by chunk, for files no writer
// makes: chunks added, joined, or claiming more data than they hold.
struct PngChunk {
    std::string type;  // four letters
    ByteVec data;
};
inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline void PutBe32(ByteVec& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}
// A chunk as it stands in a file; `length` is what its header claims.
inline void PutPngChunk(ByteVec& file, const PngChunk& chunk, uint32_t length) {
    PutBe32(file, length);
    const size_t typeAt = file.size();
    file.insert(file.end(), chunk.type.begin(), chunk.type.end());
    file.insert(file.end(), chunk.data.begin(), chunk.data.end());
    PutBe32(file, static_cast<uint32_t>(crc32(0, file.data() + typeAt, static_cast<uInt>(file.size() - typeAt))));
}
inline ByteVec PngOfChunks(const std::vector<PngChunk>& chunks) {
    ByteVec file(std::begin(kPngSignature), std::end(kPngSignature));
    for (const PngChunk& chunk : chunks) PutPngChunk(file, chunk, static_cast<uint32_t>(chunk.data.size()));
    return file;
}
inline std::vector<PngChunk> PngChunksOf(const ByteVec& file) {
    std::vector<PngChunk> chunks;
    for (size_t at = sizeof kPngSignature; at + 12 <= file.size();) {
        const uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                                uint32_t{file[at + 2]} << 8 | file[at + 3];
        if (length > file.size() - at - 12) break;
        chunks.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                          ByteVec(file.begin() + at + 8, file.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}
// `data` as a zlib stream, as compressed PNG chunks hold it.
inline ByteVec Deflated(const ByteVec& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    ByteVec out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}
// The header chunk of an 8-bit picture of the colour type.
inline PngChunk PngHeaderChunk(uint32_t width, uint32_t height, uint8_t colourType) {
    PngChunk header{"IHDR", {}};
    PutBe32(header.data, width);
    PutBe32(header.data, height);
    header.data.insert(header.data.end(), {8, colourType, 0, 0, 0});
    return header;
}

// JPEG of `samples` (width x height x components, rows top-down).
inline ByteVec MakeJpeg(uint32_t width, uint32_t height, int components, const ByteVec& samples, int quality = 95) {
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&codec, &buffer, &size);
    codec.image_width = width;
    codec.image_height = height;
    codec.input_components = components;
    codec.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, quality, TRUE);
    jpeg_start_compress(&codec, TRUE);
    while (codec.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(codec.next_scanline) * width * components);
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    ByteVec out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// GIF LZW of `indices` with the given minimum code size: codes packed least
// significant bit first, the table reset by a clear code when it is full.
inline ByteVec EncodeGifLzw(const ByteVec& indices, int codeSize) {
    ByteVec out;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    const int clear = 1 << codeSize, end = clear + 1;
    int width = codeSize + 1;
    int next = end + 1;
    std::map<std::pair<int, int>, int> table;
    auto emit = [&](int code) {
        bitBuffer |= static_cast<uint32_t>(code) << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            out.push_back(static_cast<uint8_t>(bitBuffer));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    emit(clear);
    int current = -1;
    for (uint8_t c : indices) {
        if (current < 0) {
            current = c;
            continue;
        }
        auto it = table.find({current, c});
        if (it != table.end()) {
            current = it->second;
            continue;
        }
        emit(current);
        if (next < 4096) {
            table[{current, c}] = next;
            if (next == (1 << width) && width < 12) ++width;
            ++next;
        } else {
            emit(clear);
            table.clear();
            width = codeSize + 1;
            next = end + 1;
        }
        current = c;
    }
    if (current >= 0) emit(current);
    emit(end);
    if (bitCount > 0) out.push_back(static_cast<uint8_t>(bitBuffer));
    return out;
}

// Data cut into sub-blocks of at most 255 bytes, with the terminator.
inline ByteVec SubBlocks(const ByteVec& data) {
    ByteVec out;
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + at, data.begin() + at + n);
    }
    out.push_back(0);
    return out;
}

struct GifBuilder {
    ByteVec bytes{'G', 'I', 'F', '8', '9', 'a'};
    GifBuilder(uint16_t width, uint16_t height, const std::vector<uint32_t>& palette /* 0xRRGGBB */) {
        PutLe(bytes, width, 2);
        PutLe(bytes, height, 2);
        int bits = 0;
        while ((2u << bits) < palette.size()) ++bits;
        bytes.push_back(static_cast<uint8_t>(palette.empty() ? 0 : 0x80 | bits));
        bytes.push_back(0);
        bytes.push_back(0);
        if (!palette.empty())
            for (size_t i = 0; i < (2u << bits); ++i) {
                const uint32_t c = i < palette.size() ? palette[i] : 0;
                bytes.push_back(static_cast<uint8_t>(c >> 16));
                bytes.push_back(static_cast<uint8_t>(c >> 8));
                bytes.push_back(static_cast<uint8_t>(c));
            }
    }
    GifBuilder& Control(bool transparent, uint8_t index, uint16_t delay = 0) {
        ByteVec b{0x21, 0xF9, 4, static_cast<uint8_t>(transparent ? 1 : 0)};
        PutLe(b, delay, 2);
        b.push_back(index);
        b.push_back(0);
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    GifBuilder& Raw(const ByteVec& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // An image block whose indices are given in file row order.
    GifBuilder& Image(uint16_t left, uint16_t top, uint16_t w, uint16_t h, const ByteVec& indices,
                      bool interlaced = false, int codeSize = 8) {
        bytes.push_back(0x2C);
        PutLe(bytes, left, 2);
        PutLe(bytes, top, 2);
        PutLe(bytes, w, 2);
        PutLe(bytes, h, 2);
        bytes.push_back(interlaced ? 0x40 : 0);
        bytes.push_back(static_cast<uint8_t>(codeSize));
        return Raw(SubBlocks(EncodeGifLzw(indices, codeSize)));
    }
    ByteVec Done() {
        bytes.push_back(0x3B);
        return bytes;
    }
};
