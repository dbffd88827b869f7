// Menus: the host has none we can use (SDL has no menus), so the window system
// keeps its own. A menu is a numbered list of items; an item is text, a
// separator, or the entry to a submenu. The engine builds menus item by item,
// shows one as a window's menu bar or opens one as a popup and waits for the
// player's choice.
//
// Handles are never reused within a run, so a stale handle names nothing and
// every call on it is ignored. Texts are Shift-JIS. The model may be built from
// any thread; showing a menu happens on the window thread (calls from other
// threads are handed over and waited for).
//
// The SDL backend draws the menus itself; the null backend records what was
// shown and lets a test choose through a scripted chooser.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window_messages.h"

using MenuHandle = uint32_t;

struct MenuItem {
    std::string text;          // Shift-JIS; ignored for a separator
    uint32_t id = 0;           // what choosing the item returns
    bool separator = false;
    bool greyed = false;       // shown, but cannot be chosen
    bool checked = false;      // a check mark before the text
    MenuHandle submenu = 0;    // opens to the side instead of being chosen
};

MenuHandle CreatePlatformMenu();
// Forgets the menu and its items; its submenus are separate menus and stay.
void DestroyPlatformMenu(MenuHandle menu);
bool PlatformMenuExists(MenuHandle menu);
// Inserts before the item at `position` (at the end when past it); false for a
// menu that does not exist.
bool InsertPlatformMenuItem(MenuHandle menu, uint32_t position, const MenuItem& item);
// A copy of the menu's items; false for a menu that does not exist.
bool GetPlatformMenuItems(MenuHandle menu, std::vector<MenuItem>* out);
// Forgets every menu and menu bar (start-up, so a second session starts clean).
void ResetPlatformMenus();

// Shows `menu` as the window's menu bar (0 takes the bar away). The SDL backend
// draws it as a strip above the picture and grows the client area by its
// height; the picture is not covered.
void SetPlatformWindowMenu(WindowHandle window, MenuHandle menu);
MenuHandle GetPlatformWindowMenu(WindowHandle window);
// The height the window's menu bar adds above its picture (0 without one).
int GetPlatformWindowMenuHeight(WindowHandle window);

// Opens `menu` as a popup with its top-left corner at the desktop position
// (x, y) and returns once the player has chosen an item (its id) or closed the
// menu (0). Modal: nothing else of the game runs meanwhile. Choosing an item of
// the window's menu bar posts WM_COMMAND with the item's id to the window.
uint32_t TrackPlatformPopupMenu(MenuHandle menu, int x, int y, WindowHandle owner);

// ---- The null backend: what tests see and do --------------------------------

// One popup that was opened: the menu and its position.
struct ShownPopupMenu {
    MenuHandle menu = 0;
    int x = 0, y = 0;
    WindowHandle owner = 0;
};
// Answers a popup as a player would: the id of the chosen item, 0 for none.
// Without a chooser every popup is closed without a choice. The answer is
// checked like a player's click: an id that no choosable item of the menu or
// its submenus carries chooses nothing.
using NullMenuChooser = std::function<uint32_t(const ShownPopupMenu& popup)>;
void SetNullMenuChooser(NullMenuChooser chooser);
// Every popup opened since the last call, oldest first.
std::vector<ShownPopupMenu> TakeShownPopupMenus();
// Null backend: the menu bar the window shows chooses the item with this id, as
// a click would (greyed items and unknown ids do nothing); false when nothing
// was chosen.
bool ChooseNullMenuBarItem(WindowHandle window, uint32_t id);
