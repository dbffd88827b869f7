// The engine's menus: scripts define menu items as nodes of the menu tree (each
// node's payload a MenuItemRecord; siblings ordered by order key), and the
// engine builds three kinds of system menus from it: window 0's menu bar (from
// the window command's menu path), a popup at the cursor and the tray menu. A
// folder node with children becomes a submenu; an empty caption a separator.
//
// The built menus live in MenuHandleTable: three sets of 128 handles. Entry 0 of
// a set is the top menu, submenus follow in the order they were made; one
// counter, shared by the sets, counts the menus of the build under way. A set
// holds at most 127 menus: a build that needs more fails and nothing of it is
// shown.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/named_trees.h"
#include "platform/menus.h"

struct WindowRecord;

// Caption text: at most 260 bytes and the terminating zero.
inline constexpr size_t kMenuCaptionSize = 261;

struct MenuItemRecord {
    char caption[kMenuCaptionSize] = {};  // Shift-JIS; empty: a separator
    uint8_t shown = 1;                    // 0 leaves the item out of built menus
    int16_t enabled = 256;                // 0 shows the item greyed
    uint8_t checked = 0;                  // 1 shows a check mark
    int64_t commandId = 0;                // low 16 bits come back as the menu command
};

enum MenuSet : uint8_t { kMenuSetBar = 0, kMenuSetPopup = 1, kMenuSetTray = 2 };
inline constexpr int kMenuSetCount = 3;
inline constexpr int kMenuHandlesPerSet = 128;

struct MenuHandleTable {
    MenuHandle sets[kMenuSetCount][kMenuHandlesPerSet] = {};
    int32_t counter = 0;  // index of the next menu of the build under way
};
extern MenuHandleTable gMenuHandles;

// The popup the frame opens at its end: the set (0 none, 1 popup, 2 tray) and
// the desktop position.
struct PendingPopupMenu {
    uint8_t set = 0;
    int32_t x = 0, y = 0;
};
extern PendingPopupMenu gPendingPopup;

// Copies `text` into a caption buffer, cut so that no two-byte character is split.
void CopyMenuCaption(char* caption, const char* text);

// The node's record, or null for a node without one.
MenuItemRecord* MenuRecordOf(TreeNode* node);
// Gives `node` a new record with `caption` as its payload; null after error
// 100010.
MenuItemRecord* CreateMenuItemRecord(TreeNode* node, const char* caption);
// Unlinks the node and frees it with its record (not its children).
void FreeMenuNode(TreeNode* node);
// Tree hooks: every menu node gets a MenuItemRecord.
void InstallMenuTreeHooks();
// Start-up and shutdown: destroys every built menu and clears the table, the
// counter and the pending popup.
void ResetMenus();

// The node a menu path names, walking folders from gMenuTreeRoot; a missing
// folder on the way reports 100230, a missing last component gives null silently.
TreeNode* FindMenuNode(const char* path);

void DestroyWindowMenus(int set);
// Fills the set's menu at the counter's index from `node`'s children, recursing
// into submenus; 0, or -1 when the set would need more than 127 menus.
int BuildMenuItems(int set, TreeNode* node);
// Shows `menu` (0 for none) as window 0's menu bar, or on the full-screen
// menu-bar window while the game is full screen.
void AttachWindowMenu(WindowRecord* record, MenuHandle menu);
// Builds set `set` for a popup: entry 0 holds one item leading to entry 1,
// which `node`'s children fill (a failed build leaves what was made).
void BuildPopupMenuSet(int set, TreeNode* node);

// What the frame loop, the window command and the display switches ask of the
// menus.
// Opens the popup that a command asked for during this frame, and waits for the
// player's choice; the choice (0 for none) becomes the menu command.
void OpenRequestedPopupMenu();
// Builds or removes the window's menu bar from its menu path; 0, non-zero
// after a reported error.
int SetWindowMenuByPath(WindowRecord* record);

// The tray icon's menu, built when the script sets it: builds the tray set
// from the node at `menuPath` (a resolved menu path). Returns false, leaving
// the set as it was, when the path names no node (a missing folder on the way
// reports 100230).
bool BuildTrayMenu(const char* menuPath);
// Asks the frame to open the tray menu at the desktop position (x, y) at the
// end of the frame, like a script's popup; false, with nothing opened, when no
// tray menu was built.
bool OpenTrayMenuAt(int32_t x, int32_t y);
