// Baseline JPEG export through libjpeg: RGB input, the library's defaults and
// the script's quality; alpha is ignored.
#include <cstdlib>
#include <new>

#include "graphics/image_export.h"
#include "graphics/jpeg_memory.h"

#include <jerror.h>

namespace {

// libjpeg's output, gathered in the caller's vector one block at a time.
struct JpegVectorDestination {
    // Must stay the first member: libjpeg holds codec->dest, a pointer to this manager, and every
    // callback casts it back to the whole structure.
    jpeg_destination_mgr manager;
    std::vector<uint8_t>* out;
    // libjpeg writes into this block; each full block is appended whole, and the used part of the
    // last one is appended at the end.
    JOCTET block[16384];
};

// Used as init_destination and again after every flush: the whole block is handed back to libjpeg
// as empty.
void StartJpegBlock(j_compress_ptr codec) {
    auto* d = reinterpret_cast<JpegVectorDestination*>(codec->dest);
    d->manager.next_output_byte = d->block;
    d->manager.free_in_buffer = sizeof d->block;
}

// Turns bad_alloc into false, so no exception unwinds through libjpeg's C frames; the callers
// raise a library error instead.
bool KeepJpegBytes(JpegVectorDestination* d, size_t count) {
    try {
        d->out->insert(d->out->end(), d->block, d->block + count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// empty_output_buffer runs only when free_in_buffer has reached 0, so all 16384 bytes are kept.
// TRUE tells libjpeg the block was emptied.
boolean FlushFullJpegBlock(j_compress_ptr codec) {
    auto* d = reinterpret_cast<JpegVectorDestination*>(codec->dest);
    if (!KeepJpegBytes(d, sizeof d->block)) ERREXIT1(codec, JERR_OUT_OF_MEMORY, 0);
    StartJpegBlock(codec);
    return TRUE;
}

void FlushLastJpegBlock(j_compress_ptr codec) {
    auto* d = reinterpret_cast<JpegVectorDestination*>(codec->dest);
    // Only the used part is kept: for 20000 bytes of output, one full block went earlier, 12768
    // bytes are still free, and 3616 are appended here.
    if (!KeepJpegBytes(d, sizeof d->block - d->manager.free_in_buffer)) ERREXIT1(codec, JERR_OUT_OF_MEMORY, 0);
}

// The libjpeg part; a library error comes back through the resume point, so
// nothing here has a destructor. `row` holds 3 x width bytes.
bool WriteJpeg(jpeg_compress_struct* codec, JpegErrorState* errors, const LayerImage& image, int quality,
               JpegVectorDestination* destination, JSAMPLE* row) {
    // A library error jumps back here with a nonzero value; the caller then destroys the codec and
    // clears the output.
    if (setjmp(errors->resume)) return false;
    jpeg_create_compress(codec);
    destination->manager.init_destination = StartJpegBlock;
    destination->manager.empty_output_buffer = FlushFullJpegBlock;
    destination->manager.term_destination = FlushLastJpegBlock;
    codec->dest = &destination->manager;
    codec->image_width = static_cast<JDIMENSION>(image.width);
    codec->image_height = static_cast<JDIMENSION>(image.height);
    codec->input_components = 3;
    codec->in_color_space = JCS_RGB;
    // Defaults are chosen from in_color_space, so they must follow it; the quality set afterwards
    // is not overwritten. TRUE limits the tables to baseline values.
    jpeg_set_defaults(codec);
    jpeg_set_quality(codec, quality, TRUE);
    jpeg_start_compress(codec, TRUE);
    const size_t width = static_cast<size_t>(image.width);
    while (codec->next_scanline < codec->image_height) {
        // Source pixels are 4 bytes in B, G, R, A order: bytes 2, 1, 0 give R, G, B, and alpha is
        // dropped.
        const uint8_t* in = image.pixels + static_cast<size_t>(codec->next_scanline) * width * 4;
        for (size_t x = 0; x < width; ++x, in += 4) {
            row[3 * x] = in[2];
            row[3 * x + 1] = in[1];
            row[3 * x + 2] = in[0];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(codec, rows, 1);
    }
    jpeg_finish_compress(codec);
    return true;
}

}  // namespace

bool EncodeLayerAsJpeg(const LayerImage& image, int quality, std::vector<uint8_t>* out) {
    out->clear();
    if (!image.pixels || image.width < 1 || image.height < 1) return false;
    // Plain malloc, freed after the libjpeg part, because WriteJpeg may leave through the resume
    // point and skip destructors.
    auto* row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(image.width) * 3));
    if (!row) return false;
    jpeg_compress_struct codec{};
    JpegErrorState errors{};
    codec.err = InitJpegErrorState(&errors);
    auto* destination = new (std::nothrow) JpegVectorDestination{};
    bool written = false;
    if (destination) {
        destination->out = out;
        written = WriteJpeg(&codec, &errors, image, quality, destination, row);
    }
    jpeg_destroy_compress(&codec);
    delete destination;
    std::free(row);
    // Bytes already appended by a failed encode are removed, so a false result always leaves the
    // vector empty.
    if (!written) out->clear();
    return written;
}

int SaveLayerAsJpeg(const LayerImage* image, const char* path, int quality, const std::vector<std::string>* inside) {
    std::vector<uint8_t> file;
    // A missing image or one without pixels commits an empty file; an encoding failure returns -2
    // and commits nothing.
    if (!image || !image->pixels) return CommitExportedFile(path, {}, inside);
    if (!EncodeLayerAsJpeg(*image, quality, &file)) return -2;
    return CommitExportedFile(path, file, inside);
}
