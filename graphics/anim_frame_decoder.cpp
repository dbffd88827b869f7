// The animation's JPEG decoding: one libjpeg decompressor made by the first
// decode and kept for the process. Every decode sets its own resume point, so
// a damaged frame ends that decode only; after a library error the
// decompressor is destroyed and the next decode makes it again.
#include <cstring>

#include "graphics/anim_file.h"
#include "graphics/jpeg_memory.h"
#include "graphics/layer_tree.h"

namespace {

struct SharedDecoder {
    jpeg_decompress_struct codec;
    JpegErrorState errors;
    bool made;
};
SharedDecoder gDecoder{};

bool MakeDecoder() {
    if (gDecoder.made) return true;
    std::memset(&gDecoder.codec, 0, sizeof gDecoder.codec);
    gDecoder.codec.err = InitJpegErrorState(&gDecoder.errors);
    if (setjmp(gDecoder.errors.resume)) {
        jpeg_destroy_decompress(&gDecoder.codec);
        return false;
    }
    jpeg_create_decompress(&gDecoder.codec);
    gDecoder.made = true;
    return true;
}

void DropDecoder() {
    jpeg_destroy_decompress(&gDecoder.codec);
    gDecoder.made = false;
}

enum class FrameOutcome { kDone, kNoBuffer, kRefused };

// The libjpeg part of a colour decode; nothing here has a destructor, since a
// library error comes back through the resume point.
bool ReadColourFrame(const uint8_t* data, size_t length, TreeNode* node, LayerImage* image, FrameOutcome* outcome) {
    jpeg_decompress_struct* c = &gDecoder.codec;
    if (setjmp(gDecoder.errors.resume)) return false;
    SetJpegMemorySource(c, data, length);
    jpeg_read_header(c, TRUE);
    // Refused on the header, before the library sets up the whole picture: an
    // oversized frame as the layer code refuses one, a frame too short to hold
    // its size as a damaged frame.
    switch (CheckJpegHeader(c, length)) {
    case JpegHeaderVerdict::kFits: break;
    case JpegHeaderVerdict::kTooLarge:
        jpeg_abort_decompress(c);
        // The buffer for the declared sides is refused with the layer code's report.
        AllocAnimPixelBuffer(nullptr, static_cast<int32_t>(c->image_width), static_cast<int32_t>(c->image_height));
        *outcome = FrameOutcome::kNoBuffer;
        return true;
    case JpegHeaderVerdict::kTooShort:
        jpeg_abort_decompress(c);
        *outcome = FrameOutcome::kRefused;
        return true;
    }
    const bool colour = c->out_color_space == JCS_RGB;
#ifdef JCS_EXTENSIONS
    if (colour) c->out_color_space = JCS_EXT_BGRA;  // straight into the layer's B, G, R, A rows
#endif
    jpeg_start_decompress(c);
    const JDIMENSION width = c->output_width;
    const JDIMENSION height = c->output_height;
    if (width > static_cast<JDIMENSION>(kMaxImageSide) || height > static_cast<JDIMENSION>(kMaxImageSide) ||
        static_cast<int32_t>(width) != image->width || static_cast<int32_t>(height) != image->height ||
        !image->pixels) {
        uint8_t* fresh = AllocAnimPixelBuffer(nullptr, static_cast<int32_t>(width), static_cast<int32_t>(height));
        if (!fresh) {
            jpeg_abort_decompress(c);
            *outcome = FrameOutcome::kNoBuffer;
            return true;
        }
        MarkLayerDirtyUpward(node);
        FreePixelBuffer(image->pixels);
        image->pixels = fresh;
        image->width = static_cast<int32_t>(width);
        image->height = static_cast<int32_t>(height);
        MarkLayerDirtyUpward(node);
    }
    ReadJpegRowsAsBgra(c, image->pixels, colour);
    jpeg_finish_decompress(c);
    *outcome = FrameOutcome::kDone;
    return true;
}

// The alpha part: a grey JPEG of exactly the layer's size; anything else is
// refused before a byte is written.
bool ReadAlphaFrame(const uint8_t* data, size_t length, LayerImage* image, FrameOutcome* outcome) {
    jpeg_decompress_struct* c = &gDecoder.codec;
    if (setjmp(gDecoder.errors.resume)) return false;
    SetJpegMemorySource(c, data, length);
    jpeg_read_header(c, TRUE);
    if (CheckJpegHeader(c, length) != JpegHeaderVerdict::kFits || !image->pixels ||
        static_cast<int64_t>(c->image_width) != image->width || static_cast<int64_t>(c->image_height) != image->height) {
        jpeg_abort_decompress(c);
        *outcome = FrameOutcome::kRefused;
        return true;
    }
    jpeg_start_decompress(c);
    const JDIMENSION width = c->output_width;
    const JDIMENSION height = c->output_height;
    if (c->output_components != 1) {
        jpeg_abort_decompress(c);
        *outcome = FrameOutcome::kRefused;
        return true;
    }
    JSAMPARRAY row = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE, width + 16, 1);
    while (c->output_scanline < height) {
        uint8_t* out = image->pixels + static_cast<size_t>(c->output_scanline) * width * 4;
        if (jpeg_read_scanlines(c, row, 1) != 1) break;
        for (JDIMENSION x = 0; x < width; ++x) out[4 * x + 3] = row[0][x];
    }
    jpeg_finish_decompress(c);
    *outcome = FrameOutcome::kDone;
    return true;
}

}  // namespace

int DecodeJpegToLayer(const uint8_t* data, size_t length, TreeNode* node) {
    LayerImage* image = LayerImageOf(node);
    if (!image || !MakeDecoder()) return -2;
    FrameOutcome outcome = FrameOutcome::kRefused;
    if (!ReadColourFrame(data, length, node, image, &outcome)) {
        DropDecoder();
        return -2;
    }
    if (outcome == FrameOutcome::kRefused) return -2;
    return outcome == FrameOutcome::kDone ? 0 : -1;
}

int DecodeJpegAlphaToLayer(const uint8_t* data, size_t length, TreeNode* node) {
    LayerImage* image = LayerImageOf(node);
    if (!image || !MakeDecoder()) return -2;
    FrameOutcome outcome = FrameOutcome::kRefused;
    if (!ReadAlphaFrame(data, length, image, &outcome)) {
        DropDecoder();
        return -2;
    }
    return outcome == FrameOutcome::kDone ? 0 : -2;
}
