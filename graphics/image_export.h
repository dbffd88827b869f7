// Writing a layer's picture to disk as BMP, PNG or JPEG (the file command's
// export).
//
// Every writer encodes the whole file in memory first and then replaces the
// target in one step (a temporary file beside it, renamed over it), so a
// failed export leaves no half-written file and never damages a file that was
// already there. A file that cannot be created shows the box "File Create
// Error." (no caption) and gives -1. `inside` (optional) names the folders the
// file must stay in, links resolved (platform/host_files.h): a file that would
// land elsewhere is not created.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/layer_image.h"

inline constexpr char kFileCreateErrorText[] = "File Create Error.";

// JPEG quality and PNG compression level as scripts give them.
inline constexpr int kDefaultJpegQuality = 90;
inline constexpr int kDefaultPngLevel = 5;

// 0 written; -1 the file cannot be created; -2 the library failed (nothing is
// written).
int SaveLayerAsJpeg(const LayerImage* image, const char* path, int quality,
                    const std::vector<std::string>* inside = nullptr);
// 0 written; -1 the file cannot be created; -2 the library failed (nothing is
// written); 1 when the engine's quit flag is set as the writer finishes (the
// file is written all the same).
int SaveLayerAsPng(const LayerImage* image, const char* path, int level,
                   const std::vector<std::string>* inside = nullptr);
// 0 written; -1 the file cannot be created.
int SaveLayerAsBmp(const LayerImage* image, const char* path, const std::vector<std::string>* inside = nullptr);

// The file bodies. False when the image has no pixels or the library failed;
// a BMP of width or height 0 is its header alone (the PNG and JPEG libraries
// refuse such a size). The PNG is RGBA with the gAMA value 1/2.2; a layer
// without its has-alpha flag is stored opaque (its own pixels are not changed).
bool EncodeLayerAsBmp(const LayerImage& image, std::vector<uint8_t>* out);
bool EncodeLayerAsPng(const LayerImage& image, int level, std::vector<uint8_t>* out);
bool EncodeLayerAsJpeg(const LayerImage& image, int quality, std::vector<uint8_t>* out);

// Replaces the file at `path` with `bytes`; on failure shows the "File Create
// Error." box and returns -1, else 0.
int CommitExportedFile(const char* path, const std::vector<uint8_t>& bytes, const std::vector<std::string>* inside);
