// What the player does in an open menu, apart from how it is drawn: the menu
// bar's open item (for a bar) and the chain of open lists, each with its
// selected item. The SDL backend draws this state and feeds it keys and mouse
// actions; tests drive it directly.
//
// Keyboard: Up and Down move within the last open list (separators are
// skipped), Right opens the selected item's submenu or, in a bar's first list,
// moves to the next bar menu; Left closes a submenu or moves to the previous
// bar menu; Enter (or Space) chooses or opens; Esc closes one submenu, and the
// whole menu from its first list.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/menus.h"

struct MenuList {
    MenuHandle menu = 0;
    std::vector<MenuItem> items;
    int selected = -1;  // -1: nothing selected
};

enum class MenuKey : uint8_t { kUp, kDown, kLeft, kRight, kEnter, kEscape };

struct MenuNavigation {
    std::vector<MenuItem> bar;  // the menu bar's items; empty for a popup
    int barIndex = -1;          // the bar item that is open
    std::vector<MenuList> lists;
    bool open = false;
    uint32_t chosen = 0;        // the chosen item's id once closed by a choice
};

// A popup: its list open, nothing selected. Not open when the menu is gone or empty.
MenuNavigation StartPopupNavigation(MenuHandle menu);
// A menu bar with its item `index` open; by the keyboard the first item of its
// list is selected; by a click, an item without a submenu is chosen at once
// (the navigation comes back closed with its id). Not open when the bar is gone, empty or has no such item.
MenuNavigation StartBarNavigation(MenuHandle bar, int index, bool byKeyboard);

void PressMenuKey(MenuNavigation& nav, MenuKey key);
// The mouse is over item `item` of open list `list` (-1: over none of its items).
void HoverMenuItem(MenuNavigation& nav, size_t list, int item);
// The button was released over item `item` of open list `list`.
void ClickMenuItem(MenuNavigation& nav, size_t list, int item);
// The mouse is over bar item `index` while the bar is open: that menu opens.
void HoverBarItem(MenuNavigation& nav, int index);
// A click on bar item `index`: opens it, closes the menu when it is the open
// one, chooses it when it has no submenu.
void ClickBarItem(MenuNavigation& nav, int index);
// A click outside every part of the menu.
void CloseMenuNavigation(MenuNavigation& nav);

// Whether an item can be chosen or opened: neither a separator nor greyed.
inline bool IsMenuItemChoosable(const MenuItem& item) { return !item.separator && !item.greyed; }
