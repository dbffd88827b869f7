// The clipboard commands: slot 5 puts a text on the clipboard, slot 6 reads the
// clipboard's text into a string variable.
#include <algorithm>
#include <string>

#include "core/error_report.h"
#include "core/shift_jis.h"
#include "engine/command_handlers.h"
#include "engine/desktop_commands.h"
#include "platform/clipboard.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

constexpr uint32_t kCopyTextCommand = 5;
constexpr uint32_t kReadTextCommand = 6;

// Each command acts only when its first argument is present; its value is not used.
enum CopyTextArgument : uint32_t { kCopyTextAsked = 0, kCopyTextText = 1 };
enum ReadTextArgument : uint32_t { kReadTextAsked = 0, kReadTextOutput = 1 };

}  // namespace

std::string CutAtCharacter(const std::string& sjis, size_t maxBytes) {
    size_t end = 0;
    while (end < sjis.size()) {
        const size_t length = IsLeadByte(static_cast<uint8_t>(sjis[end])) && end + 1 < sjis.size() ? 2 : 1;
        if (end + length > maxBytes) break;
        end += length;
    }
    return sjis.substr(0, end);
}

std::string FilterClipboardText(const std::string& sjis, size_t limit) {
    const size_t n = std::min(sjis.size(), limit);
    std::string out;
    out.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<uint8_t>(sjis[i]);
        if (IsLeadByte(b)) {
            // The trail byte may lie just past the limit; a lead byte that ends
            // the text has none and is dropped.
            if (i + 1 < sjis.size()) out.append(sjis, i, 2);
            ++i;
        } else if (b >= 0x20) {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

int8_t CmdCopyTextToClipboard() {
    if (!FillArgumentSlots(kCopyTextCommand)) return kCommandFailed;
    const ArgumentSlot* text = FindArgument(kCopyTextText);
    if (!HasArgument(kCopyTextAsked) || !text) return kCommandContinue;
    // A clipboard that cannot be reached leaves the clipboard as it was; the
    // script goes on as it would after a copy.
    SetHostClipboardText(text->text ? text->text : "");
    return kCommandContinue;
}

int8_t CmdReadClipboardText() {
    if (!FillArgumentSlots(kReadTextCommand)) return kCommandFailed;
    const ArgumentSlot* out = FindArgument(kReadTextOutput);
    if (!HasArgument(kReadTextAsked)) return kCommandContinue;
    const std::optional<std::string> text = GetHostClipboardText();
    if (!text) return kCommandFailed;
    const std::string kept = FilterClipboardText(*text, kClipboardReadLimit);
    if (out && out->variableNumber != kNoVariable) SetElementString(out->variableNumber, out->element, kept.c_str());
    return kCommandContinue;
}
