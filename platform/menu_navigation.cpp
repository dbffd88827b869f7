// The keyboard and mouse model of open menus, shared by popups and menu bars.
#include "platform/menu_navigation.h"

namespace {

// Submenus may be linked in a circle by a careless builder; no real menu nests deeper.
constexpr size_t kMaxOpenLists = 128;

// Refuses to open past kMaxOpenLists, so a circle of submenus stops there; an unknown or empty
// menu is also refused. On refusal nav is left unchanged.
bool OpenList(MenuNavigation& nav, MenuHandle menu) {
    if (nav.lists.size() >= kMaxOpenLists) return false;
    MenuList list;
    list.menu = menu;
    if (!GetPlatformMenuItems(menu, &list.items) || list.items.empty()) return false;
    nav.lists.push_back(std::move(list));
    return true;
}

// Closing clears every list and the bar position; a chosen value of 0 means nothing was chosen.
void Finish(MenuNavigation& nav, uint32_t chosen) {
    nav.open = false;
    nav.chosen = chosen;
    nav.lists.clear();
    nav.barIndex = -1;
}

// Wraps around the list and skips separators. With nothing selected, a forward step starts at the
// first item and a backward step at the last. For example, with count 4, selected 3 and step 1,
// (3+1+4)%4 gives 0. At most count tries are made, so a list of separators only stops on the last
// one tried.
void MoveSelection(MenuList& list, int step) {
    const int count = static_cast<int>(list.items.size());
    int at = list.selected;
    for (int tries = 0; tries < count; ++tries) {
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        if (!list.items[at].separator) break;
    }
    list.selected = at;
}

// Opens bar item `index`: its submenu's list, if it has one that can be opened.
void OpenBarMenu(MenuNavigation& nav, int index, bool byKeyboard) {
    // barIndex is set even when no list opens, so Left and Right still step from this item.
    nav.barIndex = index;
    nav.lists.clear();
    const MenuItem& item = nav.bar[index];
    if (item.submenu == 0 || !IsMenuItemChoosable(item) || !OpenList(nav, item.submenu)) return;
    // Opening by keyboard selects the first item that is not a separator; opening by mouse selects
    // none.
    if (byKeyboard) MoveSelection(nav.lists.back(), 1);
}

void StepBar(MenuNavigation& nav, int step) {
    const int count = static_cast<int>(nav.bar.size());
    // Wraps, so with 5 items, stepping -1 from index 0 gives (0-1+5)%5 = 4.
    OpenBarMenu(nav, (nav.barIndex + step + count) % count, true);
}

// Chooses or opens the selected item of list `index`.
void Activate(MenuNavigation& nav, size_t index, bool byKeyboard) {
    MenuList& list = nav.lists[index];
    if (list.selected < 0) return;
    // Copied, not referenced: OpenList's push_back may move nav.lists, and Finish clears them.
    const MenuItem item = list.items[list.selected];
    if (!IsMenuItemChoosable(item)) return;
    // Any deeper lists are closed before a new submenu opens at this level.
    nav.lists.resize(index + 1);
    if (item.submenu == 0) {
        Finish(nav, item.id);
    } else if (OpenList(nav, item.submenu) && byKeyboard) {
        MoveSelection(nav.lists.back(), 1);
    }
}

}  // namespace

MenuNavigation StartPopupNavigation(MenuHandle menu) {
    MenuNavigation nav;
    // The navigation is open only when the menu exists and has items.
    nav.open = OpenList(nav, menu);
    return nav;
}

MenuNavigation StartBarNavigation(MenuHandle bar, int index, bool byKeyboard) {
    MenuNavigation nav;
    // An unknown bar or an out-of-range index returns a navigation that is not open.
    if (!GetPlatformMenuItems(bar, &nav.bar) || index < 0 || index >= static_cast<int>(nav.bar.size())) return nav;
    nav.open = true;
    const MenuItem& item = nav.bar[index];
    // A click on a bar item without a submenu chooses it at once.
    if (!byKeyboard && item.submenu == 0) Finish(nav, IsMenuItemChoosable(item) ? item.id : 0);
    else OpenBarMenu(nav, index, byKeyboard);
    return nav;
}

void PressMenuKey(MenuNavigation& nav, MenuKey key) {
    if (!nav.open) return;
    // A bar navigation is recognised by having bar items; a popup has none.
    const bool isBar = !nav.bar.empty();
    switch (key) {
        case MenuKey::kEscape:
            // Escape closes the deepest submenu; at the top list it ends the navigation with
            // nothing chosen.
            if (nav.lists.size() > 1) nav.lists.pop_back();
            else Finish(nav, 0);
            break;
        case MenuKey::kLeft:
            if (nav.lists.size() > 1) nav.lists.pop_back();
            else if (isBar) StepBar(nav, -1);
            break;
        case MenuKey::kRight: {
            if (!nav.lists.empty()) {
                const MenuList& top = nav.lists.back();
                // Right opens the selected entry's submenu when it can be chosen; otherwise a bar
                // moves on to its next item.
                if (top.selected >= 0 && top.items[top.selected].submenu != 0 &&
                    IsMenuItemChoosable(top.items[top.selected])) {
                    Activate(nav, nav.lists.size() - 1, true);
                    break;
                }
            }
            if (isBar) StepBar(nav, 1);
            break;
        }
        case MenuKey::kUp:
        case MenuKey::kDown:
            // Up and Down move only within the deepest open list.
            if (!nav.lists.empty()) MoveSelection(nav.lists.back(), key == MenuKey::kDown ? 1 : -1);
            break;
        case MenuKey::kEnter:
            // With no list open, only a bar item without a submenu, reached from the keyboard, is
            // left to choose.
            if (!nav.lists.empty()) {
                Activate(nav, nav.lists.size() - 1, true);
            } else if (isBar && IsMenuItemChoosable(nav.bar[nav.barIndex]) && nav.bar[nav.barIndex].submenu == 0) {
                // A bar item without a submenu is chosen itself.
                Finish(nav, nav.bar[nav.barIndex].id);
            }
            break;
    }
}

void HoverMenuItem(MenuNavigation& nav, size_t list, int item) {
    if (!nav.open || list >= nav.lists.size()) return;
    MenuList& level = nav.lists[list];
    // An index past the end counts as none, which closes any submenu of this list.
    if (item >= static_cast<int>(level.items.size())) item = -1;
    // Resting on the same entry changes nothing, so a submenu closed with Escape or Left is not
    // reopened by the still pointer.
    if (item == level.selected) return;
    level.selected = item;
    nav.lists.resize(list + 1);
    // Hovering a submenu entry opens it without selecting inside, as a mouse opening does.
    if (item >= 0 && level.items[item].submenu != 0) Activate(nav, list, false);
}

void ClickMenuItem(MenuNavigation& nav, size_t list, int item) {
    if (!nav.open || list >= nav.lists.size()) return;
    MenuList& level = nav.lists[list];
    // Clicks outside the list's items are ignored.
    if (item < 0 || item >= static_cast<int>(level.items.size())) return;
    level.selected = item;
    // A click on a submenu's entry leaves it open, as hovering did.
    if (level.items[item].submenu != 0 && nav.lists.size() > list + 1) return;
    Activate(nav, list, false);
}

void HoverBarItem(MenuNavigation& nav, int index) {
    if (!nav.open || nav.bar.empty() || index < 0 || index >= static_cast<int>(nav.bar.size())) return;
    // Moving over another bar item while a menu is open switches to that item's menu.
    if (index != nav.barIndex) OpenBarMenu(nav, index, false);
}

void ClickBarItem(MenuNavigation& nav, int index) {
    if (!nav.open || nav.bar.empty() || index < 0 || index >= static_cast<int>(nav.bar.size())) return;
    const MenuItem& item = nav.bar[index];
    // A second click on the bar item whose menu is already open closes the navigation.
    if (item.submenu == 0) Finish(nav, IsMenuItemChoosable(item) ? item.id : 0);
    else if (index == nav.barIndex) Finish(nav, 0);
    else OpenBarMenu(nav, index, false);
}

void CloseMenuNavigation(MenuNavigation& nav) { Finish(nav, 0); }
