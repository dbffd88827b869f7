// Image files into layer pixels: BMP and GIF by the engine's own decoders, PNG
// through libpng, JPEG through libjpeg. Every decoder checks the file against
// its own sizes before it reads, so a damaged or hostile file ends as a
// numbered error, never as a read outside the data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/resource_files.h"
#include "graphics/layer_image.h"

// Colour of every fully transparent pixel after a load (B = G = R = 0x80, A = 0).
inline constexpr uint32_t kTransparentPixelColour = 0x00808080u;

// Finds, reads and decodes the image file `name` into `image`. An empty name or
// a file that is not found gives a 1x1 transparent image without an error.
// Returns 0, or -1 after a reported error.
int LoadImageIntoLayer(LayerImage* image, const char* name);

// Every pixel whose alpha byte is 0 becomes kTransparentPixelColour.
void FillTransparentPixelColour(LayerImage* image);

// Decoders of a located file (read with LoadResourceFile, errors reported).
int DecodeBmpImage(ResourceLocator* locator, LayerImage* image, const char* name);   // 0 or -1
int DecodePngImage(ResourceLocator* locator, LayerImage* image, const char* name);   // 0 or 1
// 0, -1 read failure, -2 library error (damaged data), -3 size or memory failure.
int DecodeJpegImage(ResourceLocator* locator, LayerImage* image, const char* name);
// 0, 1 read or memory failure, -1 format failure.
int DecodeGifImage(ResourceLocator* locator, LayerImage* image, const char* name);
int RejectPsdImage(ResourceLocator* locator, LayerImage* image, const char* name);  // -1

// The same decoders over a file already in memory; `name` goes into the reports.
int DecodeBmpBytes(std::span<const uint8_t> file, LayerImage* image, const char* name);
int DecodePngBytes(std::span<const uint8_t> file, LayerImage* image, const char* name);
int DecodeJpegBytes(std::span<const uint8_t> file, LayerImage* image, const char* name);
int DecodeGifBytes(std::span<const uint8_t> file, LayerImage* image, const char* name);
