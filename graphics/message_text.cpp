// Typing the message text: per-character delays on the engine clock, the
// reader's keys, new lines and pages, and Japanese line breaking.
#include "graphics/message_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/shift_jis.h"
#include "graphics/fonts.h"
#include "graphics/layer_tree.h"
#include "platform/clock.h"
#include "script/task_context.h"

namespace {

std::unique_ptr<MessageTextBuffer> gMessageTextStorage;

int64_t NoKeyDown(uint32_t) { return 0; }

// The character being drawn: one or two bytes and the terminator.
char gScratchText[4];
// Set once a typing step has drawn or cleared anything: from then on every
// element marks the target dirty.
bool gTypingDrew = false;

// Two-byte characters that may not begin a line.
constexpr uint16_t kNoLineStart[] = {
    0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7,  // ぁ ぃ ぅ ぇ ぉ
    0x82E1, 0x82E3, 0x82E5, 0x82C1,          // ゃ ゅ ょ っ
    0x8340, 0x8342, 0x8344, 0x8346, 0x8348,  // ァ ィ ゥ ェ ォ
    0x8383, 0x8385, 0x8387, 0x8362,          // ャ ュ ョ ッ
    0x8142, 0x8141, 0x8176, 0x8178, 0x816A,  // 。 、 」 』 ）
};
// Opening brackets, kept off the end of a line.
constexpr uint16_t kOpeningBrackets[] = {0x8175, 0x8177, 0x8169};  // 「 『 （
constexpr uint16_t kExclamation = 0x8149;  // ！
constexpr uint16_t kQuestion = 0x8148;     // ？

template <size_t N>
bool IsOneOf(uint16_t character, const uint16_t (&list)[N]) {
    return std::find(std::begin(list), std::end(list), character) != std::end(list);
}

// The two-byte character at a text offset, or 0 past the text.
uint16_t TwoByteCharAt(const MessageTextBuffer& m, uint32_t offset) {
    if (offset + 2 > m.textLength) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(m.text[offset]) << 8 | static_cast<uint8_t>(m.text[offset + 1]));
}

bool KeyHeld(uint32_t key) { return key < kNoKey && gReadKeyFrameCounter(key) >= 1; }
bool KeyWentDown(uint32_t key) { return key < kNoKey && gReadKeyFrameCounter(key) == 1; }

bool AnySkipKeyHeld() {
    for (uint32_t key : gMessageWindowKeys.skip)
        if (KeyHeld(key)) return true;
    return false;
}

bool AnyAdvanceKeyWentDown() {
    for (uint32_t key : gMessageWindowKeys.advance)
        if (KeyWentDown(key)) return true;
    return false;
}

void NewLine(MessageTextBuffer& m, uint32_t element) {
    m.penX = 0;
    m.penY += m.lineHeights[element];
}

// The page is full when the next line would reach the layer's bottom: the rest
// of the message's text is dropped.
bool PageFull(MessageTextBuffer& m, uint32_t element, const GlyphCanvas& canvas) {
    if (static_cast<int64_t>(m.penY) + m.lineHeights[element + 1] + 2 < canvas.height) return false;
    m.readOffset = m.textLength;
    return true;
}

GlyphStyle ElementStyle(const MessageTextBuffer& m, uint32_t element) {
    GlyphStyle style;
    style.colour = m.colours[element];
    style.secondColour = m.secondColours[element];
    style.direction = static_cast<int8_t>(m.directions[element]);
    style.rotation = static_cast<int8_t>(m.rotations[element]);
    style.characterSize = m.sizes[element];
    style.lineHeight = m.lineHeights[element];
    style.bold = m.bolds[element];
    style.smoothing = m.smoothing;
    style.glyphFlag = m.glyphFlag;
    return style;
}

// Draws the character of `element` (its bytes at the read offset) at the pen
// and moves the pen and the read offset on.
void DrawElementCharacter(MessageTextBuffer& m, uint32_t element, const GlyphCanvas& canvas) {
    const uint32_t length = m.codes[element] == kElementTwoByte ? 2 : 1;
    std::memcpy(gScratchText, m.text + m.readOffset, length);
    gScratchText[length] = 0;
    m.penX += DrawTextGlyph(gScratchText, ElementStyle(m, element), kGlyphEdgeNone, m.penX, m.penY, canvas);
    m.readOffset += length;
    gTypingDrew = true;
}

void ClearCanvas(const GlyphCanvas& canvas) {
    for (int32_t row = 0; row < canvas.height; ++row)
        std::memset(canvas.pixels + row * canvas.pitch, 0, static_cast<size_t>(canvas.width) * 4);
}

// Steps past a wait element the reader has answered.
void PassWaitElement(MessageTextBuffer& m) {
    m.restartClock = 1;
    m.waitingAtWait = 0;
    m.elementIndex += 1;
}

}  // namespace

MessageTextBuffer* gMessageText = nullptr;
MessageWindowKeys gMessageWindowKeys;
int32_t gMessageShowAtOnce = 0;
uint32_t gMessageCharClock = 0;
int64_t (*gReadKeyFrameCounter)(uint32_t key) = NoKeyDown;

int CreateMessageTextBuffer() {
    std::unique_ptr<MessageTextBuffer> buffer(new (std::nothrow) MessageTextBuffer);
    if (!buffer) return 1;
    gMessageTextStorage = std::move(buffer);
    gMessageText = gMessageTextStorage.get();
    gMessageWindowKeys = MessageWindowKeys{};
    gMessageShowAtOnce = 0;
    gMessageCharClock = 0;
    gForgetMessageTextTarget = ForgetMessageTextTarget;
    ResetMessageTextBuffers();
    return 0;
}

int ResetMessageTextBuffers() {
    MessageTextBuffer* m = gMessageText;
    if (!m || !m->resetRequest) return 0;
    m->resetRequest = 0;
    m->textLength = m->elementCount = m->readOffset = m->elementIndex = 0;
    m->restartClock = 1;
    std::memset(m->text, 0, sizeof m->text);
    std::memset(m->codes, 0, sizeof m->codes);
    std::memset(m->sizes, 0, sizeof m->sizes);
    std::memset(m->lineHeights, 0, sizeof m->lineHeights);
    std::memset(m->delays, 0, sizeof m->delays);
    std::memset(m->colours, 0, sizeof m->colours);
    std::memset(m->secondColours, 0, sizeof m->secondColours);
    std::memset(m->directions, 0, sizeof m->directions);
    std::memset(m->rotations, 0, sizeof m->rotations);
    std::memset(m->bolds, 0, sizeof m->bolds);
    return 0;
}

bool AppendMessageCharacter(const char* character, bool twoBytes) {
    MessageTextBuffer& m = *gMessageText;
    if (m.elementCount >= kMessageElementLimit) {
        ReportScriptErrorNoArgs(kErrorMessageTextFull, kFatal);
        return false;
    }
    const uint32_t k = m.elementCount;
    m.codes[k] = twoBytes ? kElementTwoByte : kElementOneByte;
    m.colours[k] = m.colour;
    m.secondColours[k] = m.secondColour;
    m.directions[k] = m.direction;
    m.rotations[k] = m.rotation;
    m.sizes[k] = static_cast<uint16_t>(m.characterSize);
    m.lineHeights[k] = static_cast<uint16_t>(m.lineHeight);
    m.bolds[k] = m.bold;
    // Kept to what the signed 16-bit element holds: a negative or huge delay
    // would otherwise never be reached by the clock.
    const int32_t delay = twoBytes ? m.characterDelay : m.characterDelay / 2;
    m.delays[k] = static_cast<int16_t>(std::clamp(delay, 0, 32767));
    (void)character;
    m.elementCount = k + 1;
    m.codes[m.elementCount] = 0;
    return true;
}

bool AppendMessageControl(uint8_t code) {
    MessageTextBuffer& m = *gMessageText;
    if (m.elementCount >= kMessageElementLimit) {
        ReportScriptErrorNoArgs(kErrorMessageTextFull, kFatal);
        return false;
    }
    const uint32_t k = m.elementCount;
    m.codes[k] = code;
    m.sizes[k] = static_cast<uint16_t>(m.characterSize);
    m.lineHeights[k] = static_cast<uint16_t>(m.lineHeight);
    m.elementCount = k + 1;
    m.codes[m.elementCount] = 0;
    return true;
}

// Adds `length` bytes of text and one character element per character. A
// one-byte character outside 0x20..0x7E becomes a space when `printableOnly`;
// a lead byte with nothing after it is such a one-byte character too.
bool AppendMessageTextBytes(const char* text, size_t length, bool printableOnly) {
    MessageTextBuffer& m = *gMessageText;
    if (m.textLength + length >= kMessageTextLimit) {
        ReportScriptErrorNoArgs(kErrorMessageTextFull, kFatal);
        return false;
    }
    // Count the characters first, so a text that does not fit leaves nothing behind.
    size_t characters = 0;
    for (size_t i = 0; i < length; ++characters)
        i += IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < length ? 2 : 1;
    if (m.elementCount + characters > kMessageElementLimit) {
        ReportScriptErrorNoArgs(kErrorMessageTextFull, kFatal);
        return false;
    }
    for (size_t i = 0; i < length;) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (IsLeadByte(byte) && i + 1 < length) {
            m.text[m.textLength++] = text[i];
            m.text[m.textLength++] = text[i + 1];
            AppendMessageCharacter(text + i, true);
            i += 2;
            continue;
        }
        const bool printable = byte >= 0x20 && byte <= 0x7E;
        const char c = printable || (!printableOnly && !IsLeadByte(byte)) ? text[i] : ' ';
        m.text[m.textLength++] = c;
        AppendMessageCharacter(&c, false);
        i += 1;
    }
    m.text[m.textLength] = 0;
    return true;
}

void ForgetMessageTextTarget(TreeNode* layer) {
    if (gMessageText && gMessageText->targetLayer == layer) gMessageText->targetLayer = nullptr;
}

int UpdateMessageWait(TaskContext* task) {
    if (!task || !task->messageWait || !gMessageText) return 0;
    MessageTextBuffer& m = *gMessageText;
    if (m.windowMode != 1) {
        ResetMessageTextBuffers();
        task->messageWait = 0;
        return 0;
    }
    const bool skipping = AnySkipKeyHeld();
    if (skipping) {
        if (m.waitingAtWait)
            PassWaitElement(m);
        else
            gMessageShowAtOnce = 1;
    }
    AdvanceMessageText();
    if (m.elementCount > 0 && (skipping || AnyAdvanceKeyWentDown())) {
        if (m.waitingAtWait)
            PassWaitElement(m);
        else if (m.elementIndex < m.elementCount)
            gMessageShowAtOnce = 1;
    }
    if (m.elementIndex < m.elementCount) return 0;
    if (m.elementIndex > 0) m.resetRequest = 1;
    ResetMessageTextBuffers();
    task->messageWait = 0;
    return 0;
}

int WaitCharDelay() {
    const MessageTextBuffer& m = *gMessageText;
    if (gMessageShowAtOnce || m.readOffset == 0) return 0;
    const auto delay = static_cast<uint32_t>(static_cast<int32_t>(m.delays[m.elementIndex]));
    if (delay > timeGetTime() - gMessageCharClock) return -1;
    gMessageCharClock += delay;
    return 0;
}

int WrapLineForNextChar(TreeNode* targetLayer, const GlyphCanvas& canvas) {
    MessageTextBuffer& m = *gMessageText;
    const uint32_t i = m.elementIndex;
    const int64_t s = m.sizes[i];
    const int64_t W = canvas.width;
    const bool twoBytes = m.codes[i] == kElementTwoByte;
    auto newLineOrDrop = [&]() {
        NewLine(m, i);
        return PageFull(m, i, canvas) ? -1 : 0;
    };
    if (PageFull(m, i, canvas)) return -1;
    if (m.penX + s + 2 >= W) return newLineOrDrop();
    const uint16_t character = twoBytes ? TwoByteCharAt(m, m.readOffset) : 0;
    if (m.penX + 2 * s + 2 >= W) {
        // The last cell of a line only takes a character that may not begin one.
        if (twoBytes && IsOneOf(character, kNoLineStart)) {
            DrawElementCharacter(m, i, canvas);
            MarkLayerDirtyUpward(targetLayer);
            return -1;
        }
        return newLineOrDrop();
    }
    if (m.penX + 4 * s + 2 >= W && twoBytes) {
        if (character == kExclamation && i + 1 < m.elementCount && m.codes[i + 1] == kElementTwoByte &&
            TwoByteCharAt(m, m.readOffset + 2) == kQuestion) {
            DrawElementCharacter(m, i, canvas);
            DrawElementCharacter(m, i + 1, canvas);
            m.elementIndex += 1;
            MarkLayerDirtyUpward(targetLayer);
            return -1;
        }
        if (IsOneOf(character, kOpeningBrackets)) return newLineOrDrop();
    }
    return 0;
}

void AdvanceMessageText() {
    MessageTextBuffer& m = *gMessageText;
    TreeNode* target = m.targetLayer;
    GlyphCanvas canvas;
    if (!target || !GetLayerGlyphCanvas(target, &canvas) || !canvas.pixels) return;
    gTypingDrew = false;
    while (m.elementIndex < m.elementCount) {
        if (m.restartClock) {
            m.restartClock = 0;
            gMessageCharClock = timeGetTime();
        }
        const uint32_t i = m.elementIndex;
        switch (m.codes[i]) {
        case kElementOneByte:
        case kElementTwoByte: {
            // A character whose text was dropped with a full page draws nothing
            // and does not wait.
            const uint32_t length = m.codes[i] == kElementTwoByte ? 2 : 1;
            if (m.readOffset + length > m.textLength) break;
            if (WaitCharDelay() == -1) return;
            if (WrapLineForNextChar(target, canvas) == 0) DrawElementCharacter(m, m.elementIndex, canvas);
            break;
        }
        case kElementNewLine:
        case kElementNewLineAlt:
            NewLine(m, i);
            break;
        case kElementNewPage:
        case kElementNewPageAlt:
            ClearCanvas(canvas);
            m.penX = m.penY = 0;
            gTypingDrew = true;
            break;
        case kElementWait:
            m.waitingAtWait = 1;
            gMessageShowAtOnce = 0;
            return;
        case kElementEnd:
            break;
        default:
            ReportErrorNoArgs(kErrorMessageElementCode, kFatal);
            return;
        }
        m.elementIndex += 1;
        if (gTypingDrew) MarkLayerDirtyUpward(target);
    }
    gMessageShowAtOnce = 0;
}
