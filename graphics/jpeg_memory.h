// The engine's libjpeg glue shared by the image decoder, the JPEG export and the
// JPEG-frame animation: a source manager over a file in memory and an error exit
// that returns to the caller's resume point instead of ending the process.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// libjpeg's error manager followed by the resume point that AbortOnJpegError
// jumps to (with the value 1). Every user records its own resume point with
// setjmp in a function whose locals have trivial destructors.
struct JpegErrorState {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

// Sets up `state` with libjpeg's standard error routines, error_exit replaced
// by AbortOnJpegError and messages kept off standard error; returns the manager
// for the `err` field of a codec.
jpeg_error_mgr* InitJpegErrorState(JpegErrorState* state);
[[noreturn]] void AbortOnJpegError(j_common_ptr codec);

// A source manager over `size` bytes at `data`, allocated from the codec's
// permanent pool. When the data runs out it supplies an end-of-image marker, so
// a truncated file decodes what it has (or fails) without reading past it; a
// skip never moves beyond the end.
void SetJpegMemorySource(j_decompress_ptr codec, const uint8_t* data, size_t size);

// What a file's header, just read by jpeg_read_header, says the picture would
// cost. Checked before jpeg_start_decompress, which sets up the library's
// buffers for the whole picture (a progressive file needs every coefficient of
// it) and then decodes every row whatever the file holds.
enum class JpegHeaderVerdict {
    kFits,
    kTooLarge,  // a side above the image limit
    kTooShort,  // Huffman-coded data too short to hold the declared picture
};
// Huffman coding spends at least one bit on every 8 x 8 block a scan covers,
// and a whole picture has at least one scan over every block of each of its
// components: a file of `fileSize` bytes holding fewer bits than its largest
// component has blocks is cut or damaged. Refusing it bounds what a file of a
// few bytes may cost (a 178-byte file may declare 8192 x 8192). Arithmetic-coded
// files can spend less than a bit on a block and are held to the sides only.
JpegHeaderVerdict CheckJpegHeader(j_decompress_ptr codec, size_t fileSize);

// Reads the started decode's rows into `pixels` (output_width x output_height,
// 4 bytes a pixel, B, G, R, A with A 255): rows already decoded as BGRA
// (`colourAsBgra`, 4 components) go in directly, RGB and grey rows are spread.
// Stops at the first row the library cannot give. Calls libjpeg, so it may
// return through the caller's resume point.
void ReadJpegRowsAsBgra(j_decompress_ptr codec, uint8_t* pixels, bool colourAsBgra);
