// Message text: the one message window's text and style elements, typed onto
// the window's target layer character by character at the set speed, with
// Japanese line breaking, waiting for the reader at each wait element.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/glyph_drawing.h"

struct TaskContext;
struct TreeNode;

inline constexpr uint32_t kMessageTextLimit = 8190;      // bytes of text a message may hold
inline constexpr uint32_t kMessageElementLimit = 8192;   // elements a message may hold
inline constexpr int kMessageKeyCount = 4;
inline constexpr uint32_t kNoKey = 1023;

// Element codes; the lower-case ones act as their upper-case twins.
inline constexpr uint8_t kElementOneByte = '1';
inline constexpr uint8_t kElementTwoByte = '2';
inline constexpr uint8_t kElementNewLine = 'R';
inline constexpr uint8_t kElementNewLineAlt = 'r';
inline constexpr uint8_t kElementNewPage = 'P';
inline constexpr uint8_t kElementNewPageAlt = 'p';
inline constexpr uint8_t kElementWait = 'C';
inline constexpr uint8_t kElementEnd = 'E';

struct MessageTextBuffer {
    TreeNode* targetLayer = nullptr;
    int32_t characterDelay = 0;   // ms per full-width character; half-width ones get half
    int32_t endLineFeed = 1;
    int32_t endNewPage = 1;
    int32_t endWait = 1;
    int32_t penX = 0;
    int32_t penY = 0;
    uint8_t windowMode = 1;       // 1: typed, waits for the reader; 0: discarded at the end
    // The current style (slot 0 of the text styles mirrors it).
    int32_t characterSize = 20;
    int32_t lineHeight = 20;
    uint32_t colour = 0xFFFFFF;
    uint32_t secondColour = kSameColour;
    uint8_t direction = 1;
    uint8_t rotation = 0;
    uint8_t bold = 0;
    uint8_t glyphFlag = 0;
    uint8_t smoothing = 1;
    uint8_t waitingAtWait = 0;
    uint8_t resetRequest = 1;
    uint8_t restartClock = 0;
    // The text and the parallel element arrays; one spare element past the
    // last, so the element after any element can be read.
    char text[kMessageTextLimit + 2] = {};
    uint8_t codes[kMessageElementLimit + 1] = {};
    uint16_t sizes[kMessageElementLimit + 1] = {};
    uint16_t lineHeights[kMessageElementLimit + 1] = {};
    int16_t delays[kMessageElementLimit + 1] = {};
    uint32_t colours[kMessageElementLimit + 1] = {};
    uint32_t secondColours[kMessageElementLimit + 1] = {};
    uint8_t directions[kMessageElementLimit + 1] = {};
    uint8_t rotations[kMessageElementLimit + 1] = {};
    uint8_t bolds[kMessageElementLimit + 1] = {};
    uint32_t textLength = 0;
    uint32_t elementCount = 0;
    uint32_t readOffset = 0;
    uint32_t elementIndex = 0;
};
extern MessageTextBuffer* gMessageText;

// Advance keys 1..4 and skip keys 1..4: key numbers of the key state table,
// kNoKey for none.
struct MessageWindowKeys {
    uint32_t advance[kMessageKeyCount] = {1, 13, kNoKey, kNoKey};
    uint32_t skip[kMessageKeyCount] = {17, kNoKey, kNoKey, kNoKey};
};
extern MessageWindowKeys gMessageWindowKeys;

// Non-zero while the character delays are skipped.
extern int32_t gMessageShowAtOnce;
// The time from which the next character's delay counts.
extern uint32_t gMessageCharClock;

// The frame counter of a key of the key state table (above 0: down for that
// many frames). The input code installs its reader; until then no key is down.
extern int64_t (*gReadKeyFrameCounter)(uint32_t key);

// Start-up: makes the buffer with its defaults. 0, or 1 when memory runs out.
int CreateMessageTextBuffer();
// Only while a reset is requested: empties the text and the elements and
// restarts the character clock. The pen, target, style and flags stay.
int ResetMessageTextBuffers();
// The scheduler, for every task in every pass: types while the task waits for
// the reader and ends the wait once the message is done.
int UpdateMessageWait(TaskContext* task);
void AdvanceMessageText();
// 0: type the next character now; -1: not yet.
int WaitCharDelay();
// 0: draw the next character at the pen; -1: it is done (dropped or drawn here).
int WrapLineForNextChar(TreeNode* targetLayer, const GlyphCanvas& canvas);

// Adds text and one character element per character, in the current style.
// A text that would take the message to 8190 bytes or more, or past the
// element arrays, is refused whole (102000 reported; false). With
// `printableOnly`, one-byte characters outside 0x20..0x7E become spaces; a lead
// byte with nothing after it always becomes a one-byte space.
bool AppendMessageTextBytes(const char* text, size_t length, bool printableOnly);
// Appending one element (false when the element arrays are full; reported).
bool AppendMessageCharacter(const char* character, bool twoBytes);
bool AppendMessageControl(uint8_t code);
// The message text's target layer is going away (the layer code calls this
// for a layer whose text-target flag is set).
void ForgetMessageTextTarget(TreeNode* layer);
