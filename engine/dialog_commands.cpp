// The message box command (slot 10) and the numbered functions (slot 99), with
// the comment editor that the numbered functions open.
#include <string>

#include "core/error_report.h"
#include "engine/command_handlers.h"
#include "engine/desktop_commands.h"
#include "engine/mouse_cursor.h"
#include "platform/dialogs.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

// Command numbers passed to FillArgumentSlots; they match slots 10 and 99 in the handler table.
constexpr uint32_t kMessageBoxCommand = 10;
constexpr uint32_t kNumberedFunctionCommand = 99;

// Argument ids of the message box command; the numbering has gaps, and only these ids are read.
enum MessageBoxArgument : uint32_t {
    kArgTitle = 0, kArgText = 1, kArgDefaultText = 9, kArgTyped = 10, kArgAnswer = 11,
    kArgOkCancel = 13, kArgYesNo = 14, kArgYesNoCancel = 15, kArgInputDialog = 16, kArgLimit = 17,
    kArgDefaultButton = 18, kArgIcon = 19, kArgShowNothing = 20,
};
enum NumberedFunctionArgument : uint32_t { kArgFunction = 0, kArgOutput = 1, kArgInput = 22 };

// Values of the function argument of slot 99; any other value does nothing.
constexpr int64_t kFunctionVersion = 1;
constexpr int64_t kFunctionEditComment = 10201;
constexpr int64_t kFunctionFetchComment = 10205;
constexpr int64_t kVersionNumber = 502;
// The input text of the numbered functions is read into a work buffer of this size.
constexpr size_t kFunctionInputMaxBytes = 1023;

// The text edited last; kept for the whole run.
std::string gLastCommentText;

// A missing argument and an argument without text both give "", so the dialogs always get a
// string.
const char* TextOf(uint32_t id) {
    const ArgumentSlot* a = FindArgument(id);
    return a && a->text ? a->text : "";
}

// An integer element takes the value as i64, a float element as a double; any
// other type is error 101140 (reported by the setter).
void WriteNumber(const ArgumentSlot* out, int64_t value) {
    // Without an output variable, nothing is written and no error is raised.
    if (!out || out->variableNumber == kNoVariable) return;
    const VariableRecord* variable = FindVariableRecord(out->variableNumber);
    if (variable && variable->type == kVariableDouble)
        SetElementDouble(out->variableNumber, out->element, static_cast<double>(value));
    else
        SetElementInt(out->variableNumber, out->element, value);
}

// When several button arguments are present, the largest set wins: Yes/No/Cancel, then Yes/No,
// then OK/Cancel. With none of them, the box has only OK.
DialogButtons ButtonsAsked() {
    if (HasArgument(kArgYesNoCancel)) return DialogButtons::kYesNoCancel;
    if (HasArgument(kArgYesNo)) return DialogButtons::kYesNo;
    if (HasArgument(kArgOkCancel)) return DialogButtons::kOkCancel;
    return DialogButtons::kOk;
}

// Icon values 1 to 4 pick a dialog icon; a missing argument or any other value shows none.
DialogIcon IconAsked() {
    const ArgumentSlot* icon = FindArgument(kArgIcon);
    switch (icon ? icon->value : 0) {
        case 1: return DialogIcon::kInformation;
        case 2: return DialogIcon::kQuestion;
        case 3: return DialogIcon::kWarning;
        case 4: return DialogIcon::kError;
        default: return DialogIcon::kNone;
    }
}

// Script value 2 gives 1 and 3 gives 2; a value of 1, a missing argument or any other value gives
// 0.
int DefaultButtonAsked() {
    const ArgumentSlot* button = FindArgument(kArgDefaultButton);
    const int64_t value = button ? button->value : 0;
    return value == 2 ? 1 : value == 3 ? 2 : 0;
}

// The script's numbering: OK 1, Cancel 2 with OK buttons; Yes 1, No 2, Cancel 3
// with Yes buttons.
int64_t ScriptAnswer(DialogButtons buttons, int answer) {
    const bool yesButtons = buttons == DialogButtons::kYesNo || buttons == DialogButtons::kYesNoCancel;
    // With OK buttons, every answer except Cancel counts as OK (1).
    if (!yesButtons) return answer == kAnswerCancel ? 2 : 1;
    if (answer == kAnswerYes) return 1;
    if (answer == kAnswerNo) return 2;
    // Any answer under Yes buttons that is neither Yes nor No, Cancel included, becomes 3.
    return 3;
}

int8_t ShowInputDialog() {
    const ArgumentSlot* limit = FindArgument(kArgLimit);
    // Limits outside what an int holds mean "as much as the dialog holds".
    int64_t limitValue = limit ? limit->value : 0;
    // A missing limit passes 0. For example, -5 or a value above kDialogTextMaxBytes becomes
    // kDialogTextMaxBytes.
    if (limitValue < 0 || limitValue > kDialogTextMaxBytes) limitValue = kDialogTextMaxBytes;
    std::string typed;
    if (!ShowPlatformInputDialog(TextOf(kArgTitle), TextOf(kArgText), TextOf(kArgDefaultText),
                                 static_cast<int>(limitValue), &typed))
        return kCommandFailed;
    // The answer is 1 every time the dialog call succeeds.
    WriteNumber(FindArgument(kArgAnswer), 1);
    if (const ArgumentSlot* out = FindArgument(kArgTyped); out && out->variableNumber != kNoVariable)
        SetElementString(out->variableNumber, out->element, typed.c_str());
    return kCommandContinue;
}

}  // namespace

const std::string& LastCommentText() { return gLastCommentText; }

void ResetCommentDialogState() { gLastCommentText.clear(); }


int8_t CmdShowMessageBox() {
    if (!FillArgumentSlots(kMessageBoxCommand)) return kCommandFailed;
    // With the show-nothing argument, no dialog opens and no answer variable is touched.
    if (HasArgument(kArgShowNothing)) return kCommandContinue;
    // The cursor is shown before either kind of dialog opens.
    ShowCursorForDialog();
    // The input dialog takes precedence over every button and icon argument.
    if (HasArgument(kArgInputDialog)) return ShowInputDialog();
    const DialogButtons buttons = ButtonsAsked();
    const int answer =
        ShowPlatformMessageBox(TextOf(kArgTitle), TextOf(kArgText), buttons, IconAsked(), DefaultButtonAsked());
    WriteNumber(FindArgument(kArgAnswer), ScriptAnswer(buttons, answer));
    return kCommandContinue;
}

int8_t CmdCallNumberedFunction() {
    if (!FillArgumentSlots(kNumberedFunctionCommand)) return kCommandFailed;
    std::string input;
    // Input comes only from a variable argument; without one, the function gets an empty text.
    if (const ArgumentSlot* in = FindArgument(kArgInput); in && in->variableNumber != kNoVariable) {
        const char* text = GetElementString(in->variableNumber, in->element);
        input = text ? text : "";
        // Cut to the work buffer, never inside a two-byte character.
        input = CutAtCharacter(input, kFunctionInputMaxBytes);
    }
    const ArgumentSlot* function = FindArgument(kArgFunction);
    const ArgumentSlot* out = FindArgument(kArgOutput);
    // A missing function argument reads as 0 and falls to the default case.
    switch (function ? function->value : 0) {
        case kFunctionVersion:
            WriteNumber(out, kVersionNumber);
            break;
        case kFunctionEditComment: {
            std::string edited;
            const int result = ShowPlatformCommentDialog(input.c_str(), &edited);
            // A negative result fails the command. A result of 1 keeps the edited text for the
            // fetch function, and every other result leaves the last text as it was.
            if (result < 0) return kCommandFailed;
            if (result == 1) gLastCommentText = edited;
            // The raw result is written with the integer setter rather than through WriteNumber.
            if (out && out->variableNumber != kNoVariable) SetElementInt(out->variableNumber, out->element, result);
            break;
        }
        case kFunctionFetchComment:
            if (out && out->variableNumber != kNoVariable)
                SetElementString(out->variableNumber, out->element, gLastCommentText.c_str());
            break;
        default:
            break;
    }
    // Unknown function numbers write nothing and the script goes on.
    return kCommandContinue;
}
