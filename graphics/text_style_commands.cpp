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

constexpr uint32_t kSetTextStyle = 21;
constexpr uint32_t kGetTextStyleInfo = 22;

// AssignOperator values.
constexpr uint32_t kOperatorSet = 0;
constexpr uint32_t kOperatorAdd = 1;
constexpr uint32_t kOperatorSubtract = 2;
constexpr uint32_t kOperatorMultiply = 3;
constexpr uint32_t kOperatorDivide = 4;

// The value an argument gives a field whose current value is `left`.
int64_t ApplyStyleOperator(uint32_t op, int64_t left, int64_t value, int64_t maximum) {
    switch (op) {
    case kOperatorSet: return value;
    case kOperatorAdd: return std::min(left + value, maximum);
    case kOperatorSubtract: return std::max<int64_t>(left - value, 0);
    case kOperatorMultiply: return std::clamp<int64_t>(left * value, 0, maximum);
    case kOperatorDivide: return value == 0 ? left : std::clamp<int64_t>(left / value, 0, maximum);
    // The other operators have no meaning for a style field: the value is set,
    // kept to the field's range.
    default: return std::clamp<int64_t>(value, 0, maximum);
    }
}

// Font number `n` (1-based) checked against the list; reports and returns false
// when it is outside.
bool CheckFontNumber(uint32_t command, uint32_t argumentId, int64_t n) {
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

enum StyleField { kColour, kSecondColour, kDirection, kRotation, kGlyphFlag, kSize, kLineHeight, kBold };

struct StyleArgument {
    uint32_t id;
    StyleField field;
    int64_t maximum;
};
constexpr StyleArgument kStyleArguments[] = {
    {4, kColour, 0xFFFFFF},   {5, kSecondColour, 0xFFFFFF},       {6, kDirection, 8},
    {7, kRotation, 8},        {8, kGlyphFlag, 1},                 {9, kSize, kMaxCharacterSize},
    {10, kLineHeight, kMaxCharacterSize}, {11, kBold, 1},
};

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

int8_t SetTextStyleArguments() {
    if (const ArgumentSlot* a = FindArgument(0)) {
        if (a->value < 0 || a->value >= kFontSlotCount) {
            ReportScriptError(kErrorArgumentOutOfRange, kFatal, GetCommandName(kSetTextStyle),
                              GetArgumentName(kSetTextStyle, 0), a->value, 0, kFontSlotCount - 1);
            return kCommandFailed;
        }
        SetCurrentFontSlot(static_cast<int32_t>(a->value));
    }
    const int32_t slotNumber = gCurrentFontSlot;
    FontSlot& slot = gFontSlots[slotNumber];
    MessageTextBuffer* message = gMessageText;
    if (const ArgumentSlot* a = FindArgument(1)) {
        if (!CheckFontNumber(kSetTextStyle, 1, a->value)) return kCommandFailed;
        slot.selectedFont = static_cast<int32_t>(a->value - 1);
    }
    if (const ArgumentSlot* a = FindArgument(2)) SelectFontByName(a->text ? a->text : "");
    if (const ArgumentSlot* a = FindArgument(3)) {
        slot.smoothing = static_cast<uint8_t>(a->value);
        if (slotNumber == 0 && message) message->smoothing = slot.smoothing;
    }
    for (const StyleArgument& argument : kStyleArguments) {
        const ArgumentSlot* a = FindArgument(argument.id);
        if (!a) continue;
        const int64_t left = message ? MessageStyleField(*message, argument.field) : 0;
        const int64_t value = ApplyStyleOperator(a->assignOperator, left, a->value, argument.maximum);
        StoreSlotField(slot, argument.field, value);
        if (slotNumber == 0 && message) StoreMessageField(*message, argument.field, value);
    }
    return kCommandContinue;
}

void WriteIntResult(const ArgumentSlot* out, int64_t value) {
    if (out && out->variableNumber != kNoVariable) SetElementInt(out->variableNumber, out->element, value);
}

}  // namespace

int8_t CmdSetTextStyle() {
    if (EvaluateCommandArguments(kSetTextStyle) != 0) return kCommandFailed;
    const int8_t result = SetTextStyleArguments();
    SetCurrentFontSlot(0);
    return result;
}

int8_t CmdGetTextStyleInfo() {
    if (EvaluateCommandArguments(kGetTextStyleInfo) != 0) return kCommandFailed;
    const ArgumentSlot* out = FindArgument(18);
    static const MessageTextBuffer kDefaults{};
    const MessageTextBuffer& m = gMessageText ? *gMessageText : kDefaults;
    auto valueIsOne = [](uint32_t id) {
        const ArgumentSlot* a = FindArgument(id);
        return a && a->value == 1;
    };
    auto measure = [&](bool width) -> int64_t {
        const ArgumentSlot* text = FindArgument(17);
        // Without a text there is no character to measure.
        if (!text || !text->text) return 0;
        int32_t w = 0, h = 0;
        RasterizeGlyph(text->text, m.characterSize, m.lineHeight, m.bold, m.smoothing, &w, &h);
        return width ? w : h;
    };
    auto fontNumber = [&]() -> int64_t {
        const ArgumentSlot* a = FindArgument(0);
        return a ? a->value : static_cast<int64_t>(GetSelectedFontIndex()) + 1;
    };

    if (HasArgument(2)) WriteIntResult(out, m.smoothing);
    else if (HasArgument(3)) WriteIntResult(out, m.colour);
    else if (HasArgument(4)) WriteIntResult(out, m.secondColour);
    else if (HasArgument(5)) WriteIntResult(out, m.direction);
    else if (HasArgument(6)) WriteIntResult(out, m.rotation);
    else if (HasArgument(7)) WriteIntResult(out, m.glyphFlag);
    else if (HasArgument(8)) WriteIntResult(out, m.characterSize);
    else if (HasArgument(9)) WriteIntResult(out, m.lineHeight);
    else if (HasArgument(10)) WriteIntResult(out, m.bold);
    else if (valueIsOne(11)) WriteIntResult(out, GetFontCount());
    else if (HasArgument(12)) WriteIntResult(out, 0);
    else if (HasArgument(14)) WriteIntResult(out, measure(true));
    else if (HasArgument(15)) WriteIntResult(out, measure(false));
    else if (valueIsOne(1)) {
        const int64_t n = fontNumber();
        if (!CheckFontNumber(kGetTextStyleInfo, 0, n)) return kCommandFailed;
        if (out && out->variableNumber != kNoVariable)
            SetElementString(out->variableNumber, out->element, GetFontName(static_cast<int32_t>(n - 1)));
    } else if (valueIsOne(13)) {
        const int64_t n = fontNumber();
        if (!CheckFontNumber(kGetTextStyleInfo, 0, n)) return kCommandFailed;
        WriteIntResult(out, GetFontScriptFlag(static_cast<int32_t>(n - 1)));
    } else {
        WriteIntResult(out, 0);
    }
    return kCommandContinue;
}
