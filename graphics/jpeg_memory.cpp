/*
 * Feeds a libjpeg decoder from a file held in memory and turns its rows into BGRA pixels. The init
 * callback hands the codec the whole buffer at once, so the fill callback runs only once every
 * byte is used, and it answers each time with an end-of-image marker. Fatal library errors longjmp
 * back to the caller's setjmp point, which must be set before the first libjpeg call that can
 * fail. CheckJpegHeader belongs between jpeg_read_header and jpeg_start_decompress, and
 * ReadJpegRowsAsBgra after the start.
 */
#include "graphics/jpeg_memory.h"

#include <algorithm>

#include "graphics/layer_image.h"

namespace {

// The manager comes first, so the codec's src pointer, which points at it, can be cast back to the
// whole struct.
struct JpegMemorySource {
    jpeg_source_mgr manager;
    const uint8_t* data;
    size_t size;
};

// Static storage keeps the pointer given to the codec valid after the fill callback returns.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void ResetJpegInputFromMemory(j_decompress_ptr codec) {
    auto* source = reinterpret_cast<JpegMemorySource*>(codec->src);
    source->manager.next_input_byte = source->data;
    source->manager.bytes_in_buffer = source->size;
}

// Called only when the buffer is empty: the whole file has been read.
boolean FillJpegInputFromMemory(j_decompress_ptr codec) {
    codec->src->next_input_byte = kEndOfImage;
    codec->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipJpegInputData(j_decompress_ptr codec, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = codec->src;
    // Each refill offers the two marker bytes, so a skip past the end runs onto the marker. With
    // 10 bytes left, a skip of 15 leaves 5, then 3, then 1, and it stops on the marker's second
    // byte.
    while (static_cast<size_t>(count) > source->bytes_in_buffer) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillJpegInputFromMemory(codec);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermJpegSource(j_decompress_ptr) {}

void KeepJpegMessageQuiet(j_common_ptr) {}

}  // namespace

void AbortOnJpegError(j_common_ptr codec) {
    auto* state = reinterpret_cast<JpegErrorState*>(codec->err);
    std::longjmp(state->resume, 1);
}

jpeg_error_mgr* InitJpegErrorState(JpegErrorState* state) {
    jpeg_error_mgr* manager = jpeg_std_error(&state->manager);
    manager->error_exit = AbortOnJpegError;
    manager->output_message = KeepJpegMessageQuiet;
    return manager;
}

void SetJpegMemorySource(j_decompress_ptr codec, const uint8_t* data, size_t size) {
    // A codec kept for many decodes reuses its source instead of growing its pool.
    auto* source = reinterpret_cast<JpegMemorySource*>(codec->src);
    // Only a source installed here has this fill callback, so any other source gets a fresh block
    // from the permanent pool.
    if (!source || codec->src->fill_input_buffer != FillJpegInputFromMemory)
        source = static_cast<JpegMemorySource*>((*codec->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(codec), JPOOL_PERMANENT, sizeof(JpegMemorySource)));
    source->manager.init_source = ResetJpegInputFromMemory;
    source->manager.fill_input_buffer = FillJpegInputFromMemory;
    source->manager.skip_input_data = SkipJpegInputData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = TermJpegSource;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->data = data;
    source->size = size;
    codec->src = &source->manager;
}

JpegHeaderVerdict CheckJpegHeader(j_decompress_ptr codec, size_t fileSize) {
    if (codec->image_width > static_cast<JDIMENSION>(kMaxImageSide) ||
        codec->image_height > static_cast<JDIMENSION>(kMaxImageSide))
        return JpegHeaderVerdict::kTooLarge;
    if (codec->arith_code) return JpegHeaderVerdict::kFits;
    uint64_t blocks = 0;
    for (int i = 0; i < codec->num_components; ++i) {
        const jpeg_component_info& component = codec->comp_info[i];
        blocks = std::max<uint64_t>(blocks, uint64_t{component.width_in_blocks} * component.height_in_blocks);
    }
    // For example, 178 bytes give 1424 bits, while an 8192 x 8192 grey picture has 1024 x 1024 =
    // 1,048,576 blocks, so the verdict is kTooShort.
    return uint64_t{fileSize} * 8 < blocks ? JpegHeaderVerdict::kTooShort : JpegHeaderVerdict::kFits;
}

void ReadJpegRowsAsBgra(j_decompress_ptr codec, uint8_t* pixels, bool colourAsBgra) {
    const JDIMENSION width = codec->output_width;
    const JDIMENSION height = codec->output_height;
    const int components = codec->output_components;
    // The row buffer comes from the image pool, which the library frees when the decode finishes
    // or is aborted.
    JSAMPARRAY row = (*codec->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(codec), JPOOL_IMAGE,
                                                 width * static_cast<JDIMENSION>(components) + 16, 1);
    while (codec->output_scanline < height) {
        // output_scanline is the next row to come, so each destination follows the library's own
        // count. A break leaves the later rows as they were.
        uint8_t* out = pixels + static_cast<size_t>(codec->output_scanline) * width * 4;
        if (colourAsBgra && components == 4) {
            JSAMPROW direct = out;
            if (jpeg_read_scanlines(codec, &direct, 1) != 1) break;
            continue;
        }
        if (jpeg_read_scanlines(codec, row, 1) != 1) break;
        const uint8_t* in = row[0];
        if (components == 3) {
            for (JDIMENSION x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            }
        } else {
            for (JDIMENSION x = 0; x < width; ++x, out += 4) {
                out[0] = out[1] = out[2] = in[x];
                out[3] = 255;
            }
        }
    }
}
