// Building system menus from the menu tree: the handle sets, the item records,
// the menu bar of window 0 and the popups the frame opens at its end.
#include <cstring>
#include <new>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/screen_geometry.h"
#include "core/shift_jis.h"
#include "core/tree_roots.h"
#include "core/window_records.h"
#include "engine/menus.h"
#include "platform/host_input.h"
#include "platform/window_system.h"
#include "script/command_table.h"
#include "script/script_data.h"

MenuHandleTable gMenuHandles;
PendingPopupMenu gPendingPopup;

namespace {

// The window command's slot, used here only to name the command in the missing-menu error.
constexpr uint32_t kSetWindowCommand = 88;
// The popup's top menu holds this one item; its submenu is what the player sees.
constexpr const char* kPopupSetCaption = "MENUSET";
constexpr uint32_t kPopupSetItemId = 1;

// Wraps the record maker so it matches the hook's void-pointer result.
void* CreateRecordForNode(TreeNode* node, const char* caption) { return CreateMenuItemRecord(node, caption); }

// The menu command is the low 32 bits of the record's command id. Only an enabled value of exactly
// 0 greys the item, so the default 256 leaves it active, and only a checked value of exactly 1
// shows the mark. An empty caption always gives a greyed separator, whatever its enabled value.
MenuItem ItemFor(TreeNode* child, const MenuItemRecord& record) {
    MenuItem item;
    item.id = static_cast<uint32_t>(record.commandId);
    item.greyed = record.enabled == 0;
    item.checked = record.checked == 1;
    if (record.caption[0] == 0) {
        item.separator = true;
        item.greyed = true;
    } else {
        item.text = record.caption;
    }
    return item;
}

// A folder with no children, or one with an empty caption, is built as a plain item or separator,
// and its children are left out.
bool IsSubmenu(const TreeNode* child, const MenuItemRecord& record) {
    return child->kind == kNodeFolder && child->childCount > 0 && record.caption[0] != 0;
}

}  // namespace

MenuItemRecord* MenuRecordOf(TreeNode* node) {
    return node && node->payloadKind == kPayloadMenuItem ? static_cast<MenuItemRecord*>(node->payload) : nullptr;
}

// With a null node the record is made but attached to nothing, which is how the root's record is
// made. A failed allocation is reported as fatal and gives null.
MenuItemRecord* CreateMenuItemRecord(TreeNode* node, const char* caption) {
    auto* record = new (std::nothrow) MenuItemRecord;
    if (!record) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    CopyMenuCaption(record->caption, caption);
    if (node) {
        node->payload = record;
        node->payloadKind = kPayloadMenuItem;
    }
    return record;
}

// The node is unlinked first. A node whose payload is not a menu record gives null here, so
// nothing is deleted for it. The payload is cleared before the node is freed, so it keeps no
// pointer to the deleted record.
void FreeMenuNode(TreeNode* node) {
    if (!node) return;
    UnlinkTreeNode(node);
    delete MenuRecordOf(node);
    node->payload = nullptr;
    FreeTreeNode(node);
}

// The limit is 260 bytes. A lead byte takes two bytes only when a non-zero byte follows it. For
// example, with 259 bytes copied and a lead byte next, 259 + 2 > 260, so the copy stops at 259.
// Null text gives an empty caption.
void CopyMenuCaption(char* caption, const char* text) {
    size_t length = 0;
    const size_t limit = kMenuCaptionSize - 1;
    if (text) {
        while (text[length] != 0) {
            const size_t step = IsLeadByte(static_cast<uint8_t>(text[length])) && text[length + 1] != 0 ? 2 : 1;
            if (length + step > limit) break;
            length += step;
        }
        std::memcpy(caption, text, length);
    }
    caption[length] = 0;
}

void InstallMenuTreeHooks() {
    // The root's record has an empty caption and is attached to no node.
    gTreePayloadHooks.createMenuRootRecord = [] { return CreateRecordForNode(nullptr, ""); };
    gTreePayloadHooks.createMenuItemRecord = CreateRecordForNode;
    gTreePayloadHooks.releaseMenuRecord = [](void* record) { delete static_cast<MenuItemRecord*>(record); };
}

void ResetMenus() {
    for (int set = 0; set < kMenuSetCount; ++set) DestroyWindowMenus(set);
    gMenuHandles.counter = 0;
    gPendingPopup = {};
    ResetPlatformMenus();
}

TreeNode* FindMenuNode(const char* path) { return FindNodeByPath(gMenuTreeRoot, path, kNodeAnyKind); }

// Zero handles are skipped, and every slot is zeroed, so the next build finds the set empty.
void DestroyWindowMenus(int set) {
    for (MenuHandle& handle : gMenuHandles.sets[set]) {
        if (handle != 0) DestroyPlatformMenu(handle);
        handle = 0;
    }
}

// The handle at the counter's index must already exist: entry 0 for the bar, entry 1 for a popup,
// and one made just before the recursion for each submenu. With the counter at 127 the build
// fails, so a set fills at most indices 0 to 126.
int BuildMenuItems(int set, TreeNode* node) {
    const int32_t index = gMenuHandles.counter;
    if (index + 1 >= kMenuHandlesPerSet) return -1;
    gMenuHandles.counter = index + 1;
    const MenuHandle menu = gMenuHandles.sets[set][index];
    uint32_t position = 0;
    // Children are taken as 1 to childCount in sibling order. Hidden or record-less children take
    // no position.
    for (int64_t n = 1; node && n <= static_cast<int64_t>(node->childCount); ++n) {
        TreeNode* child = GetNthChild(node, n);
        const MenuItemRecord* record = MenuRecordOf(child);
        if (!record || record->shown == 0) continue;
        MenuItem item = ItemFor(child, *record);
        const bool submenu = IsSubmenu(child, *record);
        if (submenu) {
            // The counter never passes 127 here: the build of that index fails first.
            item.submenu = CreatePlatformMenu();
            // The new submenu goes at the index the recursive build is about to claim. For
            // example, the bar at 0 moves the counter to 1, the first submenu is stored at 1, and
            // its own build claims 1.
            gMenuHandles.sets[set][gMenuHandles.counter] = item.submenu;
        }
        InsertPlatformMenuItem(menu, position++, item);
        // A failed inner build stops this one at once, and the siblings after it are not inserted.
        if (submenu && BuildMenuItems(set, child) != 0) return -1;
    }
    return 0;
}

void AttachWindowMenu(WindowRecord* record, MenuHandle menu) {
    // The bar window carries the bar only while the window is full screen on
    // the desktop: leaving full screen rebuilds the bar before the full-screen
    // flag is cleared, and that bar belongs above the picture again.
    const bool fullScreen = gScreenGeometry.mode.FullScreen() && IsPlatformWindowFullScreen(record->window.load());
    const WindowHandle target = fullScreen && gMenuBarWindow.window ? gMenuBarWindow.window : record->window.load();
    // The menu is taken off the other window first, so at most one of the two windows shows it.
    const WindowHandle other = target == gMenuBarWindow.window ? record->window.load() : gMenuBarWindow.window;
    if (other) SetPlatformWindowMenu(other, 0);
    if (target) SetPlatformWindowMenu(target, menu);
}

// A null record changes nothing and counts as success.
int SetWindowMenuByPath(WindowRecord* record) {
    if (!record) return 0;
    if (record->menuPath[0] == 0) {
        DestroyWindowMenus(kMenuSetBar);
        gMenuHandles.counter = 0;
        AttachWindowMenu(record, 0);
        return 0;
    }
    TreeNode* node = FindMenuNode(record->menuPath);
    // A missing node reports the error and leaves the old bar in place.
    if (!node) {
        ReportScriptError(kErrorLayerMissing, kFatal, GetCommandName(kSetWindowCommand), record->menuPath);
        return -1;
    }
    DestroyWindowMenus(kMenuSetBar);
    gMenuHandles.counter = 0;
    // Created before the build because BuildMenuItems fills the existing handle at index 0.
    gMenuHandles.sets[kMenuSetBar][0] = CreatePlatformMenu();
    // A bar that needs too many menus is not shown at all: the old one is gone
    // and no half-built one takes its place.
    AttachWindowMenu(record, BuildMenuItems(kMenuSetBar, node) == 0 ? gMenuHandles.sets[kMenuSetBar][0] : 0);
    return 0;
}

void BuildPopupMenuSet(int set, TreeNode* node) {
    DestroyWindowMenus(set);
    const MenuHandle top = CreatePlatformMenu();
    const MenuHandle list = CreatePlatformMenu();
    gMenuHandles.sets[set][0] = top;
    gMenuHandles.sets[set][1] = list;
    // The counter starts at 1, so the build below fills the list menu at entry 1. A failed build
    // is not checked here.
    gMenuHandles.counter = 1;
    MenuItem entry;
    entry.text = kPopupSetCaption;
    entry.id = kPopupSetItemId;
    entry.submenu = list;
    InsertPlatformMenuItem(top, 0, entry);
    BuildMenuItems(set, node);
}

bool BuildTrayMenu(const char* menuPath) {
    TreeNode* node = menuPath ? FindMenuNode(menuPath) : nullptr;
    if (!node) return false;
    BuildPopupMenuSet(kMenuSetTray, node);
    return true;
}

bool OpenTrayMenuAt(int32_t x, int32_t y) {
    // Entry 0 is non-zero only after BuildTrayMenu has built the tray set.
    if (gMenuHandles.sets[kMenuSetTray][0] == 0) return false;
    gPendingPopup.set = kMenuSetTray;
    gPendingPopup.x = x;
    gPendingPopup.y = y;
    return true;
}

void OpenRequestedPopupMenu() {
    const uint8_t set = gPendingPopup.set;
    if (set != kMenuSetPopup && set != kMenuSetTray) return;
    // The request is cleared before tracking starts, so each request opens the popup only once.
    gPendingPopup.set = 0;
    std::vector<MenuItem> top;
    MenuHandle list = 0;
    // The list is found again as the submenu of the top menu's first item.
    if (GetPlatformMenuItems(gMenuHandles.sets[set][0], &top) && !top.empty()) list = top[0].submenu;
    const WindowHandle owner = gWindows[0] ? gWindows[0]->window.load() : 0;
    const uint32_t chosen = list ? TrackPlatformPopupMenu(list, gPendingPopup.x, gPendingPopup.y, owner) : 0;
    // The choice is posted to window 0 even when it is 0, meaning nothing was chosen. No message
    // is posted when window 0 has no window.
    if (owner) PostWindowMessage(owner, WM_COMMAND, chosen, 0);
}
