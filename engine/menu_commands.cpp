// The menu commands: define or change an item (slot 48), open a popup at the
// cursor (49), delete an item or a folder's subtree (50), read an item's field
// (51). Paths resolve against the current menu folder, spaces refused.
#include <algorithm>
#include <climits>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/screen_geometry.h"
#include "core/tree_roots.h"
#include "engine/command_handlers.h"
#include "engine/menus.h"
#include "platform/host_input.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/variables.h"

namespace {

// The command slots, used to fill the argument slots and to name each command in error reports.
constexpr uint32_t kSetMenuItemCommand = 48;
constexpr uint32_t kShowPopupMenuCommand = 49;
constexpr uint32_t kDeleteMenuItemCommand = 50;
constexpr uint32_t kGetMenuItemInfoCommand = 51;

// Argument ids, as FindArgument looks them up in the slots of the command being run.
enum SetMenuItemArgument : uint32_t {
    kArgPath = 0,
    kArgCaption = 1,
    kArgOrder = 2,
    kArgShown = 3,
    kArgEnabled = 4,
    kArgChecked = 5,
    kArgCommandId = 6,
};
enum ShowPopupArgument : uint32_t { kArgPopupPath = 0, kArgPopupShow = 1 };
enum GetMenuInfoArgument : uint32_t {
    kArgInfoOut = 0,
    kArgInfoPath = 1,
    kArgInfoCaption = 2,
    kArgInfoExists = 3,
    kArgInfoOrder = 4,
    kArgInfoShown = 5,
    kArgInfoEnabled = 6,
    kArgInfoChecked = 7,
    kArgInfoCommandId = 8,
};

// How the order argument combines with the item's current order key.
enum AssignOperator : uint32_t { kAssignSet = 0, kAssignAdd = 1, kAssignSubtract = 2, kAssignMultiply = 3, kAssignDivide = 4 };

// The path of argument `id` resolved against the menu folder. 1 for a folder
// path, 0 for a leaf, -1 after a reported error; an absent argument is the empty
// path.
int ResolveMenuPath(uint32_t id, char* resolved) {
    const ArgumentSlot* slot = FindArgument(id);
    // ResolveNodePath gives the folder-or-leaf result and reports its own errors.
    return ResolveNodePath(resolved, slot && slot->text ? slot->text : "", gMenuBasePath, 0);
}

// Order keys are 32-bit values; a difference, product or quotient never falls
// below 1 (nor past the largest key, where the 32 bits would wrap into the
// negative keys).
int64_t ApplyOrderOperator(uint32_t op, int32_t current, int64_t operand) {
    // The operand's low 32 bits, read as signed: for example, 0x100000005 gives 5.
    const int64_t low = static_cast<int32_t>(static_cast<uint32_t>(operand));
    auto atLeastOne = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, INT32_MAX)); };
    switch (op) {
        // A plain set is not clamped, so 0 or a negative key passes through unchanged.
        case kAssignSet: return static_cast<int32_t>(low);
        case kAssignAdd: return static_cast<int32_t>(static_cast<uint32_t>(current) + static_cast<uint32_t>(low));
        // For example, current 3 minus 10 gives -7, which becomes 1.
        case kAssignSubtract: return atLeastOne(current - low);
        case kAssignMultiply: return atLeastOne(current * low);
        // Division by 0 keeps the current key, and a negative quotient becomes 1.
        case kAssignDivide: return low == 0 ? current : atLeastOne(current / low);
        default: return current;
    }
}

int8_t CreateMenuNode(const char* resolved, bool folder, int64_t orderKey, const char* caption) {
    TreeNode* node = CreateTreeNode(gMenuTreeRoot, resolved, folder ? kNodeFolder : kNodeLeaf, orderKey);
    if (!node) return kCommandFailed;
    // When the record cannot be made, the node is freed again, so no menu node is left without a
    // record.
    if (!CreateMenuItemRecord(node, caption)) {
        FreeMenuNode(node);
        return kCommandFailed;
    }
    return kCommandContinue;
}

void DeleteMenuSubtree(TreeNode* node) {
    // Each pass takes the first child again, because FreeMenuNode unlinks it. Folders are emptied
    // depth-first before they are freed.
    while (TreeNode* child = node->firstChild) {
        if (child->kind == kNodeFolder)
            DeleteMenuSubtree(child);
        else
            FreeMenuNode(child);
    }
    FreeMenuNode(node);
}

// Writes `value` into the element as its variable's type holds it: a number
// into an integer or float variable, nothing into a text variable (false).
bool WriteNumberDirectly(const ArgumentSlot* out, int64_t value) {
    const VariableRecord* variable = FindVariableRecord(out->variableNumber);
    const uint8_t type = variable ? variable->type : kVariableUndeclared;
    if (type == kVariableDouble) {
        SetElementDouble(out->variableNumber, out->element, static_cast<double>(value));
        return true;
    }
    if (type == kVariableText) return false;
    SetElementInt(out->variableNumber, out->element, value);
    return true;
}

void ClearElement(const ArgumentSlot* out) {
    // A text element is cleared to the empty string instead.
    if (!WriteNumberDirectly(out, 0)) SetElementString(out->variableNumber, out->element, "");
}

}  // namespace

int8_t CmdSetMenuItem() {
    if (!FillArgumentSlots(kSetMenuItemCommand)) return kCommandFailed;
    char resolved[kNodePathSize];
    const int folder = ResolveMenuPath(kArgPath, resolved);
    if (folder < 0) return kCommandFailed;
    TreeNode* node = FindNodeByPath(gMenuTreeRoot, resolved, folder ? kNodeFolder : kNodeLeaf);
    const ArgumentSlot* caption = FindArgument(kArgCaption);
    const ArgumentSlot* order = FindArgument(kArgOrder);
    // A new item starts from key 1, so adding 4 to a new item gives key 5.
    const int32_t currentKey = node ? static_cast<int32_t>(node->orderKey) : 1;
    const int64_t newKey = order ? ApplyOrderOperator(order->assignOperator, currentKey, order->value) : currentKey;
    if (!node) {
        // A new item needs both a caption and an order. Each missing argument is reported as its
        // own fatal error.
        if (!caption) {
            ReportScriptError(kErrorMenuItemNeedsCaption, kFatal, GetCommandName(kSetMenuItemCommand));
            return kCommandFailed;
        }
        if (!order) {
            ReportScriptError(kErrorNewItemWithoutOrder, kFatal, GetCommandName(kSetMenuItemCommand));
            return kCommandFailed;
        }
        if (CreateMenuNode(resolved, folder != 0, newKey, caption->text ? caption->text : "") != kCommandContinue)
            return kCommandFailed;
        // The node is looked up again to reach the record that CreateMenuNode attached.
        node = FindNodeByPath(gMenuTreeRoot, resolved, folder ? kNodeFolder : kNodeLeaf);
    } else {
        if (order) SetNodeOrder(node, newKey);
        // A caption argument without text reaches CopyMenuCaption as null, so the caption becomes
        // empty and the item turns into a separator.
        if (caption && MenuRecordOf(node)) CopyMenuCaption(MenuRecordOf(node)->caption, caption->text);
    }
    MenuItemRecord* record = MenuRecordOf(node);
    if (!record) return kCommandContinue;
    // These apply to new and existing items alike. The casts keep only the low bits: for example,
    // shown 256 becomes 0 and hides the item.
    if (const ArgumentSlot* a = FindArgument(kArgShown)) record->shown = static_cast<uint8_t>(a->value);
    if (const ArgumentSlot* a = FindArgument(kArgEnabled)) record->enabled = static_cast<int16_t>(a->value);
    if (const ArgumentSlot* a = FindArgument(kArgChecked)) record->checked = static_cast<uint8_t>(a->value);
    if (const ArgumentSlot* a = FindArgument(kArgCommandId)) record->commandId = a->value;
    return kCommandContinue;
}

int8_t CmdShowPopupMenu() {
    if (!FillArgumentSlots(kShowPopupMenuCommand)) return kCommandFailed;
    char resolved[kNodePathSize];
    if (ResolveMenuPath(kArgPopupPath, resolved) < 0) return kCommandFailed;
    TreeNode* node = FindMenuNode(resolved);
    const ArgumentSlot* show = FindArgument(kArgPopupShow);
    // A missing node, or a show value other than 1, ends the command quietly with nothing opened.
    if (!node || !show || show->value != 1) return kCommandContinue;
    BuildPopupMenuSet(kMenuSetPopup, node);
    int x = 0, y = 0;
    GetHostCursorPosition(&x, &y);
    gPendingPopup.set = kMenuSetPopup;
    // The cursor position is moved by the present offset before the frame opens the popup.
    gPendingPopup.x = x - gScreenGeometry.presentOffsetX;
    gPendingPopup.y = y - gScreenGeometry.presentOffsetY;
    return kCommandContinue;
}

int8_t CmdDeleteMenuItem() {
    if (!FillArgumentSlots(kDeleteMenuItemCommand)) return kCommandFailed;
    char resolved[kNodePathSize];
    const int folder = ResolveMenuPath(kArgPath, resolved);
    if (folder < 0) return kCommandFailed;
    TreeNode* node = FindNodeByPath(gMenuTreeRoot, resolved, folder ? kNodeFolder : kNodeLeaf);
    // The root is never deleted. A path that finds nothing is not an error.
    if (!node || node == gMenuTreeRoot) return kCommandContinue;
    if (folder)
        DeleteMenuSubtree(node);
    else
        FreeMenuNode(node);
    return kCommandContinue;
}

int8_t CmdGetMenuItemInfo() {
    if (!FillArgumentSlots(kGetMenuItemInfoCommand)) return kCommandFailed;
    char resolved[kNodePathSize];
    const int folder = ResolveMenuPath(kArgInfoPath, resolved);
    if (folder < 0) return kCommandFailed;
    const ArgumentSlot* out = FindArgument(kArgInfoOut);
    // Without a variable to write into, the command does nothing beyond resolving the path.
    if (!out || out->variableNumber == kNoVariable) return kCommandContinue;
    TreeNode* node = FindNodeByPath(gMenuTreeRoot, resolved, folder ? kNodeFolder : kNodeLeaf);
    const MenuItemRecord* record = MenuRecordOf(node);
    // A missing item clears the element to 0 or to the empty string.
    if (!node || !record) {
        ClearElement(out);
        return kCommandContinue;
    }
    const uint32_t number = out->variableNumber;
    // Only the first selector present is used, checked in this order rather than by argument
    // number. With no selector present, nothing is written.
    if (HasArgument(kArgInfoExists)) {
        // Existence can only be written as 1 into a numeric variable. A text variable gets a fatal
        // error instead.
        if (!WriteNumberDirectly(out, 1))
            ReportScriptError(kErrorWrongValueType, kFatal, GetCommandName(kGetMenuItemInfoCommand));
    } else if (HasArgument(kArgInfoShown)) {
        SetElementInt(number, out->element, record->shown);
    } else if (HasArgument(kArgInfoEnabled)) {
        SetElementInt(number, out->element, record->enabled);
    } else if (HasArgument(kArgInfoOrder)) {
        SetElementInt(number, out->element, node->orderKey);
    } else if (HasArgument(kArgInfoChecked)) {
        SetElementInt(number, out->element, record->checked);
    } else if (HasArgument(kArgInfoCommandId)) {
        SetElementInt(number, out->element, record->commandId);
    } else if (HasArgument(kArgInfoCaption)) {
        // The caption is written only into a text variable, and a numeric variable is left
        // unchanged.
        const VariableRecord* variable = FindVariableRecord(number);
        if (variable && variable->type == kVariableText) SetElementString(number, out->element, record->caption);
    }
    return kCommandContinue;
}
