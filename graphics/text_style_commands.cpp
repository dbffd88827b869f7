// The text style commands: set a style's fields (slot 0 is the message
// window's), and read the message window's style, the font list and the size
// of a glyph.
#include <algorithm>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "graphics/fonts.h"
#include "graphics/message_text.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

// Command numbers that FillArgumentSlots, GetCommandName and GetArgumentName take; each command's
// argument ids below are looked up under its own number.
constexpr uint32_t kSetTextStyle = 21;
constexpr uint32_t kGetTextStyleInfo = 22;

// Argument ids of the set command as FindArgument takes them; ids 4 to 11 are also handled through
// kStyleArguments.
enum SetTextStyleArgument : uint32_t {
    kStyleSlot = 0,
    kStyleFont = 1,
    kStyleFace = 2,
    kStyleSmoothing = 3,
    kStyleColour = 4,
    kStyleSecondColour = 5,
    kStyleDirection = 6,
    kStyleRotation = 7,
    kStyleGlyphFlag = 8,
    kStyleSize = 9,
    kStyleLineHeight = 10,
    kStyleBold = 11,
};

// Argument ids of the read command; which of them is present picks the one value written to
// kStyleInfoOut.
enum GetTextStyleInfoArgument : uint32_t {
    kStyleInfoFont = 0,
    kStyleInfoFaceName = 1,
    kStyleInfoSmoothing = 2,
    kStyleInfoColour = 3,
    kStyleInfoSecondColour = 4,
    kStyleInfoDirection = 5,
    kStyleInfoRotation = 6,
    kStyleInfoGlyphFlag = 7,
    kStyleInfoSize = 8,
    kStyleInfoLineHeight = 9,
    kStyleInfoBold = 10,
    kStyleInfoFontCount = 11,
    kStyleInfoUnused = 12,
    kStyleInfoScriptFlag = 13,
    kStyleInfoGlyphWidth = 14,
    kStyleInfoGlyphHeight = 15,
    kStyleInfoText = 17,
    kStyleInfoOut = 18,
};

// AssignOperator values.
constexpr uint32_t kOperatorSet = 0;
constexpr uint32_t kOperatorAdd = 1;
constexpr uint32_t kOperatorSubtract = 2;
constexpr uint32_t kOperatorMultiply = 3;
constexpr uint32_t kOperatorDivide = 4;

// The value an argument gives a field whose current value is `left`.
int64_t ApplyStyleOperator(uint32_t op, int64_t left, int64_t value, int64_t maximum) {
    // Each operator combines the field's current value with the argument's value. Set returns the
    // value as given, and the others keep the result within 0..maximum: add with left 0xFFFFF0,
    // value 0x20 and maximum 0xFFFFFF gives 0xFFFFFF, and subtract 3 - 5 gives 0.
    switch (op) {
    case kOperatorSet: return value;
    case kOperatorAdd: return std::min(left + value, maximum);
    case kOperatorSubtract: return std::max<int64_t>(left - value, 0);
    case kOperatorMultiply: return std::clamp<int64_t>(left * value, 0, maximum);
    // Dividing by zero leaves the field as it was.
    case kOperatorDivide: return value == 0 ? left : std::clamp<int64_t>(left / value, 0, maximum);
    // The other operators have no meaning for a style field: the value is set,
    // kept to the field's range.
    default: return std::clamp<int64_t>(value, 0, maximum);
    }
}

// Font number `n` (1-based) checked against the list; reports and returns false
// when it is outside.
bool CheckFontNumber(uint32_t command, uint32_t argumentId, int64_t n) {
    // Font numbers are 1-based, so valid ones run from 1 to GetFontCount(). With three fonts, 0
    // reports the minimum error and 4 reports the count error; with no fonts, every number fails.
    if (n < 1) {
        ReportScriptError(kErrorArgumentBelowMinimum, kFatal, GetCommandName(command), GetArgumentName(command, argumentId),
                          n, 1);
        return false;
    }
    if (n > GetFontCount()) {
        ReportScriptError(kErrorFontAboveCount, kFatal, GetCommandName(command),
                          GetArgumentName(command, argumentId), n, GetFontCount());
        return false;
    }
    return true;
}

// The eight numeric fields that the set loop treats alike, each tied to the matching member in
// both a FontSlot and the message window.
enum StyleField { kColour, kSecondColour, kDirection, kRotation, kGlyphFlag, kSize, kLineHeight, kBold };

struct StyleArgument {
    uint32_t id;
    StyleField field;
    int64_t maximum;
};
// Each entry gives a field its argument id and upper bound: 24-bit colours, direction and rotation
// up to 8, flags 0 or 1, and size and line height up to kMaxCharacterSize. The loop walks the
// table in this order.
constexpr StyleArgument kStyleArguments[] = {
    {kStyleColour, kColour, 0xFFFFFF},
    {kStyleSecondColour, kSecondColour, 0xFFFFFF},
    {kStyleDirection, kDirection, 8},
    {kStyleRotation, kRotation, 8},
    {kStyleGlyphFlag, kGlyphFlag, 1},
    {kStyleSize, kSize, kMaxCharacterSize},
    {kStyleLineHeight, kLineHeight, kMaxCharacterSize},
    {kStyleBold, kBold, 1},
};

// Reads the message window's value for a field, which the set loop uses as the left side of the
// operator.
int64_t MessageStyleField(const MessageTextBuffer& m, StyleField field) {
    switch (field) {
    case kColour: return m.colour;
    case kSecondColour: return m.secondColour;
    case kDirection: return m.direction;
    case kRotation: return m.rotation;
    case kGlyphFlag: return m.glyphFlag;
    case kSize: return m.characterSize;
    case kLineHeight: return m.lineHeight;
    case kBold: return m.bold;
    }
    // Reached only for a value outside StyleField.
    return 0;
}

void StoreSlotField(FontSlot& slot, StyleField field, int64_t value) {
    switch (field) {
    case kColour: slot.colour = static_cast<uint32_t>(value); break;
    case kSecondColour: slot.secondColour = static_cast<uint32_t>(value); break;
    case kDirection: slot.direction = static_cast<uint8_t>(value); break;
    case kRotation: slot.rotation = static_cast<uint8_t>(value); break;
    case kGlyphFlag: slot.glyphFlag = static_cast<uint8_t>(value); break;
    case kSize: slot.characterSize = static_cast<int32_t>(value); break;
    case kLineHeight: slot.lineHeight = static_cast<int32_t>(value); break;
    case kBold: slot.bold = static_cast<int32_t>(value); break;
    }
}

void StoreMessageField(MessageTextBuffer& m, StyleField field, int64_t value) {
    switch (field) {
    case kColour: m.colour = static_cast<uint32_t>(value); break;
    case kSecondColour: m.secondColour = static_cast<uint32_t>(value); break;
    case kDirection: m.direction = static_cast<uint8_t>(value); break;
    case kRotation: m.rotation = static_cast<uint8_t>(value); break;
    case kGlyphFlag: m.glyphFlag = static_cast<uint8_t>(value); break;
    case kSize: m.characterSize = static_cast<int32_t>(value); break;
    case kLineHeight: m.lineHeight = static_cast<int32_t>(value); break;
    case kBold: m.bold = static_cast<uint8_t>(value); break;
    }
}

// Applies the set command's arguments in order: optional slot change, font by number, face by
// name, smoothing, then the table fields. A failed check returns at once, and changes made before
// it stay.
int8_t SetTextStyleArguments() {
    if (const ArgumentSlot* a = FindArgument(kStyleSlot)) {
        // Slots run from 0 to kFontSlotCount - 1; the chosen slot stays current until
        // CmdSetTextStyle sets 0 again.
        if (a->value < 0 || a->value >= kFontSlotCount) {
            ReportScriptError(kErrorArgumentOutOfRange, kFatal, GetCommandName(kSetTextStyle),
                              GetArgumentName(kSetTextStyle, kStyleSlot), a->value, 0, kFontSlotCount - 1);
            return kCommandFailed;
        }
        SetCurrentFontSlot(static_cast<int32_t>(a->value));
    }
    // Read after any slot change, so slotNumber is either the slot just chosen or the one already
    // current.
    const int32_t slotNumber = gCurrentFontSlot;
    FontSlot& slot = gFontSlots[slotNumber];
    MessageTextBuffer* message = gMessageText;
    if (const ArgumentSlot* a = FindArgument(kStyleFont)) {
        if (!CheckFontNumber(kSetTextStyle, kStyleFont, a->value)) return kCommandFailed;
        // Stored 0-based, so font argument 1 selects index 0.
        slot.selectedFont = static_cast<int32_t>(a->value - 1);
    }
    // A face argument with no text still calls SelectFontByName.
    if (const ArgumentSlot* a = FindArgument(kStyleFace)) SelectFontByName(a->text ? a->text : "");
    if (const ArgumentSlot* a = FindArgument(kStyleSmoothing)) {
        slot.smoothing = static_cast<uint8_t>(a->value);
        // Slot 0 belongs to the message window, so its changes are copied into the live buffer
        // when one exists; other slots change only themselves.
        if (slotNumber == 0 && message) message->smoothing = slot.smoothing;
    }
    for (const StyleArgument& argument : kStyleArguments) {
        const ArgumentSlot* a = FindArgument(argument.id);
        if (!a) continue;
        // The current value comes from the message window's field even when another slot is being
        // set. Without a window it is 0, so adding 5 gives 5.
        const int64_t left = message ? MessageStyleField(*message, argument.field) : 0;
        const int64_t value = ApplyStyleOperator(a->assignOperator, left, a->value, argument.maximum);
        StoreSlotField(slot, argument.field, value);
        if (slotNumber == 0 && message) StoreMessageField(*message, argument.field, value);
    }
    return kCommandContinue;
}

// Writes only when the out argument names a variable; otherwise the value is dropped.
void WriteIntResult(const ArgumentSlot* out, int64_t value) {
    if (out && out->variableNumber != kNoVariable) SetElementInt(out->variableNumber, out->element, value);
}

}  // namespace

int8_t CmdSetTextStyle() {
    if (!FillArgumentSlots(kSetTextStyle)) return kCommandFailed;
    const int8_t result = SetTextStyleArguments();
    // Runs whether or not the arguments failed, so every call ends with slot 0 current.
    SetCurrentFontSlot(0);
    return result;
}

int8_t CmdGetTextStyleInfo() {
    if (!FillArgumentSlots(kGetTextStyleInfo)) return kCommandFailed;
    // Every answer goes to this one argument. Without it nothing is written, though the font
    // checks still run and can fail.
    const ArgumentSlot* out = FindArgument(kStyleInfoOut);
    static const MessageTextBuffer kDefaults{};
    // Without a message window, answers come from a value-initialized buffer.
    const MessageTextBuffer& m = gMessageText ? *gMessageText : kDefaults;
    // Font count, face name and script flag answer only when their argument is 1; the other
    // queries answer when their argument is merely present.
    auto valueIsOne = [](uint32_t id) {
        const ArgumentSlot* a = FindArgument(id);
        return a && a->value == 1;
    };
    auto measure = [&](bool width) -> int64_t {
        const ArgumentSlot* text = FindArgument(kStyleInfoText);
        // Without a text there is no character to measure.
        if (!text || !text->text) return 0;
        int32_t w = 0, h = 0;
        // Size, line height, bold and smoothing come from the message window's style, so the glyph
        // is measured as that window would draw it. If RasterizeGlyph leaves w and h unset, both
        // stay 0.
        RasterizeGlyph(text->text, m.characterSize, m.lineHeight, m.bold, m.smoothing, &w, &h);
        return width ? w : h;
    };
    auto fontNumber = [&]() -> int64_t {
        const ArgumentSlot* a = FindArgument(kStyleInfoFont);
        // An explicit font argument wins; otherwise the selected font's 0-based index is made
        // 1-based.
        return a ? a->value : static_cast<int64_t>(GetSelectedFontIndex()) + 1;
    };

    // Only the first present query in this order is answered: with both colour and size given,
    // only the colour is written.
    if (HasArgument(kStyleInfoSmoothing)) WriteIntResult(out, m.smoothing);
    else if (HasArgument(kStyleInfoColour)) WriteIntResult(out, m.colour);
    else if (HasArgument(kStyleInfoSecondColour)) WriteIntResult(out, m.secondColour);
    else if (HasArgument(kStyleInfoDirection)) WriteIntResult(out, m.direction);
    else if (HasArgument(kStyleInfoRotation)) WriteIntResult(out, m.rotation);
    else if (HasArgument(kStyleInfoGlyphFlag)) WriteIntResult(out, m.glyphFlag);
    else if (HasArgument(kStyleInfoSize)) WriteIntResult(out, m.characterSize);
    else if (HasArgument(kStyleInfoLineHeight)) WriteIntResult(out, m.lineHeight);
    else if (HasArgument(kStyleInfoBold)) WriteIntResult(out, m.bold);
    else if (valueIsOne(kStyleInfoFontCount)) WriteIntResult(out, GetFontCount());
    else if (HasArgument(kStyleInfoUnused)) WriteIntResult(out, 0);
    else if (HasArgument(kStyleInfoGlyphWidth)) WriteIntResult(out, measure(true));
    else if (HasArgument(kStyleInfoGlyphHeight)) WriteIntResult(out, measure(false));
    else if (valueIsOne(kStyleInfoFaceName)) {
        const int64_t n = fontNumber();
        // Errors are reported under the font argument's name even when the number came from the
        // selected font.
        if (!CheckFontNumber(kGetTextStyleInfo, kStyleInfoFont, n)) return kCommandFailed;
        if (out && out->variableNumber != kNoVariable)
            SetElementString(out->variableNumber, out->element, GetFontName(static_cast<int32_t>(n - 1)));
    } else if (valueIsOne(kStyleInfoScriptFlag)) {
        const int64_t n = fontNumber();
        if (!CheckFontNumber(kGetTextStyleInfo, kStyleInfoFont, n)) return kCommandFailed;
        WriteIntResult(out, GetFontScriptFlag(static_cast<int32_t>(n - 1)));
    } else {
        // No query matched, so the out variable gets 0.
        WriteIntResult(out, 0);
    }
    return kCommandContinue;
}
