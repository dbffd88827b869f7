// GIF files by the engine's own reader and LZW decoder. Every image block gets
// its head in the layer's frame table; only the first is decoded and drawn.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "graphics/gif_frames.h"
#include "graphics/image_decoding.h"

namespace {

constexpr uint32_t kNoCode = 4098;
constexpr int kLzwTableSize = 4096;

// The file being read: past its end every byte reads as 0.
struct GifStream {
    const uint8_t* data;
    size_t size;
    size_t position;
};

uint8_t ReadGifByte(GifStream* s) { return s->position < s->size ? s->data[s->position++] : 0; }

uint32_t ReadGifWord(GifStream* s) {
    const uint32_t low = ReadGifByte(s);
    return low | static_cast<uint32_t>(ReadGifByte(s)) << 8;
}

void ReadGifBytes(GifStream* s, uint8_t* out, size_t n) {
    const size_t available = std::min(n, s->size - s->position);
    std::memcpy(out, s->data + s->position, available);
    std::memset(out + available, 0, n - available);
    s->position += available;
}

void SkipGifBytes(GifStream* s, size_t n) { s->position += std::min(n, s->size - s->position); }

// The decoder state of one image block; it carries over from row to row.
struct GifLzwState {
    GifStream* stream;
    uint32_t codeSize;
    uint32_t clearCode;
    uint32_t endCode;
    uint32_t nextCode;
    uint32_t codeWidth;
    uint32_t widthLimit;
    uint32_t lastCode;
    uint32_t currentCode;
    uint32_t stackDepth;
    uint32_t bitCount;
    uint32_t bitBuffer;
    uint32_t remaining;
    uint8_t endOfData;
    uint32_t subBlockPosition;
    uint32_t subBlockLength;
    uint8_t subBlock[256];
    uint8_t stack[kLzwTableSize];
    uint8_t suffix[kLzwTableSize];
    uint32_t prefix[kLzwTableSize];
};

void ResetLzwTable(GifLzwState* st) {
    std::fill(std::begin(st->prefix), std::end(st->prefix), kNoCode);
    st->nextCode = st->endCode + 1;
    st->codeWidth = st->codeSize + 1;
    st->widthLimit = 1u << st->codeWidth;
    st->lastCode = kNoCode;
}

uint8_t ReadGifBlockByte(GifLzwState* st) {
    if (st->endOfData) return 0;
    if (st->subBlockPosition < st->subBlockLength) return st->subBlock[st->subBlockPosition++];
    const uint8_t length = ReadGifByte(st->stream);
    if (length == 0) {
        st->endOfData = 1;
        return 0;
    }
    ReadGifBytes(st->stream, st->subBlock, length);
    st->subBlockLength = length;
    st->subBlockPosition = 1;
    return st->subBlock[0];
}

uint32_t ReadGifCode(GifLzwState* st) {
    while (st->bitCount < st->codeWidth) {
        st->bitBuffer |= static_cast<uint32_t>(ReadGifBlockByte(st)) << st->bitCount;
        st->bitCount += 8;
    }
    const uint32_t code = st->bitBuffer & ((1u << st->codeWidth) - 1);
    st->bitBuffer >>= st->codeWidth;
    st->bitCount -= st->codeWidth;
    // Once the table is full, the code number stays where it is until a clear code.
    if (st->nextCode < kNoCode) ++st->nextCode;
    if (st->nextCode > st->widthLimit && st->codeWidth < 12) {
        st->widthLimit <<= 1;
        ++st->codeWidth;
    }
    return code;
}

// The first pixel of a code's string.
uint32_t FindLzwChainRoot(const uint32_t* prefix, uint32_t code, uint32_t clearCode) {
    for (int steps = 0; code > clearCode && steps < kLzwTableSize; ++steps) {
        if (code >= static_cast<uint32_t>(kLzwTableSize)) return 0;
        code = prefix[code];
    }
    return code < clearCode ? code : 0;
}

bool Push(GifLzwState* st, uint32_t value) {
    if (st->stackDepth >= static_cast<uint32_t>(kLzwTableSize)) return false;
    st->stack[st->stackDepth++] = static_cast<uint8_t>(value);
    return true;
}

void DecodeGifLzwRun(GifLzwState* st, uint8_t* output, uint32_t count) {
    uint32_t filled = 0;
    while (filled < count && st->stackDepth > 0) output[filled++] = st->stack[--st->stackDepth];
    while (filled < count) {
        // Past the end of the data every code reads as 0, a literal pixel 0: fill
        // the rest at once instead of one code at a time.
        if (st->endOfData && st->bitBuffer == 0) {
            std::memset(output + filled, 0, count - filled);
            return;
        }
        const uint32_t code = ReadGifCode(st);
        st->currentCode = code;
        if (code == st->endCode) {
            if (filled == count - 1 && st->remaining == 0) ++filled;
            break;
        }
        if (code == st->clearCode) {
            ResetLzwTable(st);
            continue;
        }
        const uint32_t newCode = st->nextCode - 2;
        if (code < st->clearCode) {
            output[filled++] = static_cast<uint8_t>(code);
        } else {
            uint32_t walk = code;
            if (code >= static_cast<uint32_t>(kLzwTableSize) || st->prefix[code] == kNoCode) {
                // Only the code being defined may be used before its entry exists.
                if (code != newCode || st->lastCode == kNoCode || newCode >= static_cast<uint32_t>(kLzwTableSize))
                    break;
                const uint32_t root = FindLzwChainRoot(st->prefix, st->lastCode, st->clearCode);
                Push(st, root);
                st->suffix[newCode] = static_cast<uint8_t>(root);
                walk = st->lastCode;
            }
            bool broken = false;
            for (int steps = 0; walk > st->clearCode; ++steps) {
                if (walk >= static_cast<uint32_t>(kLzwTableSize) || steps >= 4094 || !Push(st, st->suffix[walk])) {
                    broken = true;
                    break;
                }
                walk = st->prefix[walk];
            }
            if (broken || walk == st->clearCode || !Push(st, walk)) {
                st->stackDepth = 0;
                break;
            }
            while (filled < count && st->stackDepth > 0) output[filled++] = st->stack[--st->stackDepth];
        }
        if (st->lastCode != kNoCode && st->nextCode <= kNoCode - 1 && newCode < static_cast<uint32_t>(kLzwTableSize)) {
            st->prefix[newCode] = st->lastCode;
            st->suffix[newCode] = static_cast<uint8_t>(
                FindLzwChainRoot(st->prefix, code == newCode ? st->lastCode : code, st->clearCode));
        }
        st->lastCode = code;
    }
}

struct GraphicControl {
    uint32_t disposal = 0;
    uint32_t transparencyFlag = 0;
    uint32_t delay = 0;
    uint32_t transparentIndex = 0;
    uint32_t loopCount = 1;
};

void PutWord(std::vector<uint8_t>& bytes, int word, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(word) * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
}

void ReadColourTable(GifStream* s, uint8_t packed, uint8_t* palette) {
    const size_t entries = size_t{2} << (packed & 7);
    ReadGifBytes(s, palette, entries * 3);
}

// Steps over data sub-blocks up to and including their terminator.
void SkipGifStreamSubBlocks(GifStream* s) {
    for (;;) {
        const uint8_t length = ReadGifByte(s);
        if (length == 0) return;
        SkipGifBytes(s, length);
    }
}

// An application extension after its label: the identifier block, then data
// sub-blocks. A first sub-block of 3 bytes with id 1 is the looping block and
// sets the loop count; every other sub-block (XMP data and the like) is skipped.
void ReadApplicationExtension(GifStream* s, GraphicControl* control) {
    SkipGifBytes(s, ReadGifByte(s));
    const uint8_t length = ReadGifByte(s);
    if (length == 0) return;
    if (length == 3 && ReadGifByte(s) == 1) {
        control->loopCount = ReadGifWord(s);
    } else {
        SkipGifBytes(s, length - (length == 3 ? 1 : 0));
    }
    SkipGifStreamSubBlocks(s);
}

// The layer's pixels: the logical screen, made when frame 0 is drawn (or after
// the last block when the file has none).
struct GifScreen {
    LayerImage* image;
    const char* name;
    uint32_t width;
    uint32_t height;
    uint8_t* pixels = nullptr;
};

bool MakeScreen(GifScreen* screen) {
    if (screen->pixels) return true;
    LayerImage* image = screen->image;
    uint8_t* pixels = AllocPixelBuffer(image->pixels, static_cast<int32_t>(screen->width),
                                       static_cast<int32_t>(screen->height), screen->name);
    if (!pixels) return false;
    image->pixels = pixels;
    image->width = static_cast<int32_t>(screen->width);
    image->height = static_cast<int32_t>(screen->height);
    // Screen pixels that frame 0 does not cover stay transparent.
    std::memset(pixels, 0, static_cast<size_t>(screen->width) * screen->height * 4);
    screen->pixels = pixels;
    return true;
}

// Decodes frame 0 straight into the screen, one row at a time through `row`.
// Only the part inside the screen is drawn, and decoding stops once the last
// row that reaches the screen is done: the rest cannot change the picture.
void DrawFirstFrame(GifLzwState* state, const GifScreen& screen, uint32_t left, uint32_t top, uint32_t width,
                    uint32_t height, bool interlaced, const uint8_t* palette, const GraphicControl& control) {
    const uint32_t shownWidth = left < screen.width ? std::min(width, screen.width - left) : 0;
    const uint32_t shownHeight = top < screen.height ? std::min(height, screen.height - top) : 0;
    if (shownWidth == 0 || shownHeight == 0) return;
    std::vector<uint8_t> row(width);
    uint32_t rowsLeft = shownHeight;
    auto decodeRow = [&](uint32_t y) {
        DecodeGifLzwRun(state, row.data(), width);
        if (y >= shownHeight) return;
        uint8_t* out = screen.pixels + (static_cast<size_t>(top + y) * screen.width + left) * 4;
        for (uint32_t x = 0; x < shownWidth; ++x, out += 4) {
            const uint8_t i = row[x];
            out[0] = palette[i * 3 + 2];
            out[1] = palette[i * 3 + 1];
            out[2] = palette[i * 3];
            out[3] = control.transparencyFlag && i == control.transparentIndex ? 0 : 255;
        }
        --rowsLeft;
    };
    if (interlaced) {
        static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
        static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4 && rowsLeft > 0; ++pass)
            for (uint32_t y = kStart[pass]; y < height && rowsLeft > 0; y += kStep[pass]) decodeRow(y);
    } else {
        for (uint32_t y = 0; y < shownHeight; ++y) decodeRow(y);
    }
}

// Reads one image block: its head goes into the frame table; frame 0 is drawn,
// the pixel data of later blocks is stepped over. 0, 1 memory failure, -1
// format failure.
int ReadImageBlock(GifStream* s, GifFrameTable* table, int index, uint8_t* palette,
                   const GraphicControl& control, GifScreen* screen) {
    const uint32_t left = ReadGifWord(s);
    const uint32_t top = ReadGifWord(s);
    const uint32_t width = ReadGifWord(s);
    const uint32_t height = ReadGifWord(s);
    const uint8_t packed = ReadGifByte(s);
    if (packed & 0x80) ReadColourTable(s, packed, palette);
    if (width > static_cast<uint32_t>(kMaxImageSide) || height > static_cast<uint32_t>(kMaxImageSide)) return -1;

    GifFrameRecord*& frame = table->frames[index];
    if (!frame) frame = new (std::nothrow) GifFrameRecord{};
    if (!frame) return 1;
    try {
        frame->bytes.assign(kGifFrameHeadSize, 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    PutWord(frame->bytes, kGifFrameLeft, left);
    PutWord(frame->bytes, kGifFrameTop, top);
    PutWord(frame->bytes, kGifFrameWidth, width);
    PutWord(frame->bytes, kGifFrameHeight, height);
    PutWord(frame->bytes, kGifFrameDisposal, control.disposal);
    PutWord(frame->bytes, kGifFrameTransparencyFlag, control.transparencyFlag);
    PutWord(frame->bytes, kGifFrameDelay, control.delay);
    PutWord(frame->bytes, kGifFrameTransparentIndex, control.transparentIndex);
    PutWord(frame->bytes, kGifFrameLoopCount, control.loopCount);
    std::memcpy(frame->bytes.data() + kGifFramePaletteOffset, palette, 256 * 3);

    const uint8_t codeSize = ReadGifByte(s);
    // Minimum code sizes outside 2..8 would index past the decoder's tables.
    if (codeSize < 2 || codeSize > 8) return -1;
    if (index != 0) {
        SkipGifStreamSubBlocks(s);
        return 0;
    }
    if (!MakeScreen(screen)) return 1;
    std::unique_ptr<GifLzwState> state(new (std::nothrow) GifLzwState);
    if (!state) return 1;
    std::memset(state.get(), 0, sizeof(GifLzwState));
    state->stream = s;
    state->codeSize = codeSize;
    state->clearCode = 1u << codeSize;
    state->endCode = state->clearCode + 1;
    ResetLzwTable(state.get());
    DrawFirstFrame(state.get(), *screen, left, top, width, height, (packed & 0x40) != 0, palette, control);
    if (!state->endOfData) SkipGifStreamSubBlocks(s);
    return 0;
}

}  // namespace

int DecodeGifImage(ResourceLocator* locator, LayerImage* image, const char* name) {
    if (LoadResourceFile(locator, name, 1, 0) != 0) return 1;
    const int result = DecodeGifBytes(locator->buffer, image, name);
    locator->buffer = {};
    return result;
}

int DecodeGifBytes(std::span<const uint8_t> file, LayerImage* image, const char* name) {
    GifStream stream{file.data(), file.size(), 0};
    GifStream* s = &stream;
    SkipGifBytes(s, 6);  // signature, not compared
    const uint32_t screenWidth = ReadGifWord(s);
    const uint32_t screenHeight = ReadGifWord(s);
    const uint8_t packed = ReadGifByte(s);
    ReadGifByte(s);  // background index
    ReadGifByte(s);  // aspect
    uint8_t palette[256 * 3] = {};
    if (packed & 0x80) ReadColourTable(s, packed, palette);
    if (screenWidth > static_cast<uint32_t>(kMaxImageSide) || screenHeight > static_cast<uint32_t>(kMaxImageSide)) {
        ReportScriptError(kErrorImageTooLarge, kFatal, name);
        return -1;
    }
    if (!image->gifFrames) {
        image->gifFrames = new (std::nothrow) GifFrameTable{};
        if (!image->gifFrames) return 1;
    }
    GifFrameTable* table = image->gifFrames;
    GraphicControl control;
    GifScreen screen{image, name, screenWidth, screenHeight};
    int index = 0;

    for (bool done = false; !done;) {
        switch (ReadGifByte(s)) {
        case 0x21: {
            const uint8_t label = ReadGifByte(s);
            if (label == 0xF9) {
                ReadGifByte(s);  // block size
                const uint8_t flags = ReadGifByte(s);
                control.disposal = (flags >> 2) & 7;
                control.transparencyFlag = flags & 1;
                control.delay = ReadGifWord(s);
                control.transparentIndex = ReadGifByte(s);
                ReadGifByte(s);  // terminator
            } else if (label == 0xFE) {
                SkipGifStreamSubBlocks(s);
            } else if (label == 0x01) {
                SkipGifBytes(s, 13);  // block size and the text grid
                SkipGifStreamSubBlocks(s);
            } else if (label == 0xFF) {
                ReadApplicationExtension(s, &control);
            } else {
                return -1;
            }
            break;
        }
        case 0x2C: {
            // The table holds 8192 image blocks; later blocks are never shown.
            if (index >= kGifFrameTableSize) {
                done = true;
                break;
            }
            const int result = ReadImageBlock(s, table, index, palette, control, &screen);
            if (result != 0) return result;
            ++index;
            break;
        }
        case 0x3B: done = true; break;
        default: return -1;
        }
    }

    if (!MakeScreen(&screen)) return 1;
    image->hasAlpha = control.transparencyFlag ? 1 : 0;
    return 0;
}
