// The menu table shared by the backends, and the null backend's popups.
#include <algorithm>
#include <map>
#include <utility>
#include <mutex>

#include "platform/menu_tracking.h"
#include "platform/menus.h"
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

uint32_t TrackNullPopupMenu(MenuHandle menu, int x, int y, WindowHandle owner) {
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
    if (IsWindowSystemRunning() && CurrentWindowBackend() == WindowBackend::kSdl)
        RunOnWindowThread([window] { RefreshSdlMenuBar(window); });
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
