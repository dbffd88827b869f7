// The menu table shared by the backends, and the null backend's popups.
#include <algorithm>
#include <map>
#include <utility>
#include <mutex>

#include "platform/glyph_rasterizer.h"
#include "platform/menu_navigation.h"
#include "platform/menu_painting.h"
#include "platform/menu_tracking.h"
#include "platform/menus.h"
#include "platform/window_desktop_state.h"
#include "platform/window_internal.h"

namespace {

std::mutex gMenuMutex;
std::map<MenuHandle, std::vector<MenuItem>> gMenus;
std::map<WindowHandle, MenuHandle> gWindowMenus;
MenuHandle gLastMenuHandle = 0;

NullMenuChooser gNullChooser;
std::vector<ShownPopupMenu> gShownPopups;

// Submenus may be linked in a circle by a careless builder; no real menu nests deeper.
constexpr int kMaxMenuDepth = 128;

bool HasChoosableId(MenuHandle menu, uint32_t id, int depth) {
    const auto found = gMenus.find(menu);
    if (found == gMenus.end() || depth > kMaxMenuDepth) return false;
    for (const MenuItem& item : found->second) {
        if (item.separator || item.greyed) continue;
        if (item.submenu != 0) {
            if (HasChoosableId(item.submenu, id, depth + 1)) return true;
        } else if (item.id == id) {
            return true;
        }
    }
    return false;
}

// The null chooser answers for the player; an open menu is recorded for the test.
uint32_t AskNullChooser(MenuHandle menu, int x, int y, WindowHandle owner) {
    const ShownPopupMenu popup{menu, x, y, owner};
    NullMenuChooser chooser;
    {
        std::lock_guard lock(gMenuMutex);
        gShownPopups.push_back(popup);
        chooser = gNullChooser;
    }
    if (!chooser) return 0;
    const uint32_t id = chooser(popup);
    return id != 0 && IsChoosableMenuId(menu, id) ? id : 0;
}

// The keys an open menu answers to, as the window system's key codes.
constexpr int kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
              kVkDown = 0x28;

bool MenuKeyOfVirtualKey(int virtualKey, MenuKey* key) {
    switch (virtualKey) {
        case kVkEscape: *key = MenuKey::kEscape; return true;
        case kVkLeft: *key = MenuKey::kLeft; return true;
        case kVkUp: *key = MenuKey::kUp; return true;
        case kVkRight: *key = MenuKey::kRight; return true;
        case kVkDown: *key = MenuKey::kDown; return true;
        case kVkReturn:
        case kVkSpace: *key = MenuKey::kEnter; return true;
        default: return false;
    }
}

// Keys typed after the one that opened the menu are the menu's: the SDL
// backend's tracking reads them from the host's queue, and so does this one,
// up to the first click, before the chooser answers for what they left open.
void PressQueuedMenuKeys(MenuNavigation& nav, bool bar) {
    HostEvent event;
    while (nav.open && TakeQueuedNullMenuKey(&event)) {
        MenuKey key;
        if (MenuKeyOfVirtualKey(event.a, &key)) PressMenuKey(nav, key);
        else if (event.a == VK_F10 && bar) CloseMenuNavigation(nav);
    }
    // What is still held was the menu's, as the SDL backend's menu leaves it.
    KeepMenuKeysFromGame();
}

uint32_t TrackNullPopupMenu(MenuHandle menu, int x, int y, WindowHandle owner) {
    MenuNavigation nav = StartPopupNavigation(menu);
    if (nav.open) {
        PressQueuedMenuKeys(nav, false);
        if (!nav.open) {
            AskNullChooser(menu, x, y, owner);  // only recorded: the keys have chosen
            return nav.chosen;
        }
    }
    return AskNullChooser(menu, x, y, owner);
}

}  // namespace

bool IsChoosableMenuId(MenuHandle menu, uint32_t id) {
    std::lock_guard lock(gMenuMutex);
    return HasChoosableId(menu, id, 0);
}

MenuHandle CreatePlatformMenu() {
    std::lock_guard lock(gMenuMutex);
    const MenuHandle handle = ++gLastMenuHandle;
    gMenus[handle];
    return handle;
}

void DestroyPlatformMenu(MenuHandle menu) {
    std::lock_guard lock(gMenuMutex);
    gMenus.erase(menu);
}

bool PlatformMenuExists(MenuHandle menu) {
    std::lock_guard lock(gMenuMutex);
    return gMenus.contains(menu);
}

bool InsertPlatformMenuItem(MenuHandle menu, uint32_t position, const MenuItem& item) {
    std::lock_guard lock(gMenuMutex);
    const auto found = gMenus.find(menu);
    if (found == gMenus.end()) return false;
    std::vector<MenuItem>& items = found->second;
    items.insert(items.begin() + std::min<size_t>(position, items.size()), item);
    return true;
}

bool GetPlatformMenuItems(MenuHandle menu, std::vector<MenuItem>* out) {
    std::lock_guard lock(gMenuMutex);
    const auto found = gMenus.find(menu);
    if (found == gMenus.end()) return false;
    *out = found->second;
    return true;
}

void ResetPlatformMenus() {
    std::lock_guard lock(gMenuMutex);
    gMenus.clear();
    gWindowMenus.clear();
    gShownPopups.clear();
    // The null chooser is the test's setting, like the null desktop, and stays.
    // Handles keep counting, so a handle from an earlier session stays stale.
}

void SetPlatformWindowMenu(WindowHandle window, MenuHandle menu) {
    {
        std::lock_guard lock(gMenuMutex);
        if (menu == 0)
            gWindowMenus.erase(window);
        else
            gWindowMenus[window] = menu;
    }
    if (IsWindowSystemRunning()) RunOnWindowThread([window] { RefreshPlatformMenuBar(window); });
}

MenuHandle GetPlatformWindowMenu(WindowHandle window) {
    std::lock_guard lock(gMenuMutex);
    const auto found = gWindowMenus.find(window);
    return found == gWindowMenus.end() ? 0 : found->second;
}

int GetPlatformWindowMenuHeight(WindowHandle window) {
    if (GetPlatformWindowMenu(window) == 0) return 0;
    return kMenuStripHeight;
}

int GetPlatformMenuBarHeight() { return kMenuStripHeight; }

void SetPlatformWindowBarOnly(WindowHandle window, bool barOnly) {
    if (!IsWindowSystemRunning()) return;
    RunOnWindowThread([&] {
        PlatformWindow* found = FindPlatformWindow(window);
        if (!found || found->barOnly == barOnly) return;
        found->barOnly = barOnly;
        if (found->menuStrip > 0 && found->backendData) AskClientSize(*found);
    });
}

uint32_t TrackNullMenuBar(WindowHandle window, int index, bool byKeyboard) {
    const PlatformWindow* owner = FindPlatformWindow(window);
    if (!owner) return 0;
    MenuNavigation nav = StartBarNavigation(GetPlatformWindowMenu(window), index, byKeyboard);
    if (nav.open) PressQueuedMenuKeys(nav, true);
    // Without more keys to press, a bar item without a submenu opened from the
    // keyboard can only be closed again.
    if (!nav.open || nav.lists.empty()) return nav.chosen;
    GlyphRasterizer* font = AcquireGlyphRasterizer(kMenuUiFont, kMenuTextHeight, false);
    const MenuBarLayout layout = LayOutMenuBar(nav.bar, font);
    ReleaseGlyphRasterizer(font);
    // Where the SDL backend opens it: under the bar item, in desktop positions.
    return AskNullChooser(nav.lists[0].menu, owner->x + layout.lefts[nav.barIndex], owner->y + kMenuStripHeight,
                          window);
}

uint32_t TrackPlatformPopupMenu(MenuHandle menu, int x, int y, WindowHandle owner) {
    if (!PlatformMenuExists(menu) || !IsWindowSystemRunning()) return 0;
    uint32_t chosen = 0;
    RunOnWindowThread([&] {
        chosen = CurrentWindowBackend() == WindowBackend::kSdl ? TrackSdlPopupMenu(menu, x, y, owner)
                                                              : TrackNullPopupMenu(menu, x, y, owner);
    });
    return chosen;
}

void SetNullMenuChooser(NullMenuChooser chooser) {
    std::lock_guard lock(gMenuMutex);
    gNullChooser = std::move(chooser);
}

std::vector<ShownPopupMenu> TakeShownPopupMenus() {
    std::lock_guard lock(gMenuMutex);
    return std::exchange(gShownPopups, {});
}

bool ChooseNullMenuBarItem(WindowHandle window, uint32_t id) {
    const MenuHandle bar = GetPlatformWindowMenu(window);
    if (bar == 0 || id == 0 || !IsChoosableMenuId(bar, id)) return false;
    return PostWindowMessage(window, WM_COMMAND, id, 0);
}
