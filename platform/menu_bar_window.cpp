// A window's menu bar, shared by the backends: the strip's height taken from
// the window's picture-free top, host sizes and mouse positions turned into
// client ones, and the bar opened by a click on the strip, F10 or Alt.
#include <algorithm>

#include "platform/glyph_rasterizer.h"
#include "platform/menu_navigation.h"
#include "platform/menu_painting.h"
#include "platform/menu_tracking.h"
#include "platform/window_desktop_state.h"
#include "platform/window_internal.h"

namespace {

// The items of the window's menu bar and their places in the strip.
bool BarLayoutOf(WindowHandle window, std::vector<MenuItem>* items, MenuBarLayout* layout) {
    // Fails when the window has no menu: handle 0 is never issued, so the lookup finds no items.
    if (!GetPlatformMenuItems(GetPlatformWindowMenu(window), items)) return false;
    // The font is only needed while laying out, and is released straight after.
    GlyphRasterizer* font = AcquireGlyphRasterizer(kMenuUiFont, kMenuTextHeight, false);
    *layout = LayOutMenuBar(*items, font);
    ReleaseGlyphRasterizer(font);
    return true;
}

}  // namespace

int MenuStripHeightOf(const PlatformWindow& window) { return window.menuStrip; }

// A bar-only window is exactly as tall as its strip; otherwise the strip sits above the picture.
// For example, client 480 with a strip of 20 gives a host height of 500.
int HostHeightOf(const PlatformWindow& window) {
    if (window.barOnly && window.menuStrip > 0) return window.menuStrip;
    return window.clientHeight + window.menuStrip;
}

// The inverse of HostHeightOf. With a bar-only window the client height stays as recorded, and the
// max keeps at least one row when the host is shorter than the strip; for example, host 500 with
// strip 20 gives 480.
int ClientHeightFromHost(const PlatformWindow& window, int hostHeight) {
    if (window.barOnly && window.menuStrip > 0) return window.clientHeight;
    return std::max(1, hostHeight - window.menuStrip);
}

void RefreshPlatformMenuBar(WindowHandle handle) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window || window->destroying) return;
    const int strip = GetPlatformWindowMenu(handle) != 0 ? kMenuStripHeight : 0;
    // The client size is asked for again only when a menu is attached or removed, not on every
    // refresh.
    if (strip != window->menuStrip) {
        window->menuStrip = strip;
        // As a desktop's own menu bar does: the window grows, the picture keeps its size.
        AskClientSize(*window);
    }
    // Only the SDL backend draws the strip itself.
    if (CurrentWindowBackend() == WindowBackend::kSdl) PaintSdlMenuStrip(handle, -1);
}

// Shifts the pointer's y so that picture coordinates start under the strip, and returns true when
// the event belongs to the bar and not the game. For example, with a strip of 20, a move at y 15
// becomes -5 and is the bar's.
bool RouteMenuBarEvent(PlatformWindow& window, HostEvent& event, bool* openBarAfter) {
    *openBarAfter = false;
    const int strip = window.menuStrip;
    if (strip == 0) return false;
    switch (event.kind) {
        case HostEvent::kMouseMove:
            // Mouse moves carry their y in b; the other mouse events carry it in y.
            event.b -= strip;
            return event.b < 0;  // over the bar: not the picture's
        case HostEvent::kMouseWheel:
            event.y -= strip;
            return event.y < 0;
        case HostEvent::kMouseDown: {
            event.y -= strip;
            if (event.y >= 0) return false;
            std::vector<MenuItem> items;
            MenuBarLayout layout;
            // Only button 1 opens an item, but any click on the strip is kept from the game.
            if (event.a == 1 && BarLayoutOf(window.handle, &items, &layout)) {
                const int item = MenuBarItemAt(layout, event.x);
                if (item >= 0) OpenPlatformMenuBar(window.handle, item, false);
            }
            return true;
        }
        // F10 and a released Alt still reach the game; the caller is only told to open the bar
        // afterwards.
        case HostEvent::kKeyDown:
            *openBarAfter = event.a == VK_F10;
            return false;
        case HostEvent::kAltReleased:
            *openBarAfter = true;
            return false;
        default:
            return false;
    }
}

// Reads y in host coordinates, unshifted, so the strip is y below menuStrip.
bool HostEventOpensMenuBar(const HostEvent& event) {
    const PlatformWindow* window = FindPlatformWindow(event.window);
    if (!window || window->destroying || window->menuStrip == 0) return false;
    switch (event.kind) {
        case HostEvent::kKeyDown: return event.a == VK_F10;
        case HostEvent::kAltReleased: return true;
        case HostEvent::kMouseDown: return event.a == 1 && event.y < window->menuStrip;
        default: return false;
    }
}

void OpenPlatformMenuBar(WindowHandle window, int index, bool byKeyboard) {
    if (GetPlatformWindowMenu(window) == 0) return;
    // The tracking returns the chosen item's id, or 0 when nothing was chosen; only a real choice
    // becomes a WM_COMMAND.
    const uint32_t chosen = CurrentWindowBackend() == WindowBackend::kSdl ? TrackSdlMenuBar(window, index, byKeyboard)
                                                                          : TrackNullMenuBar(window, index, byKeyboard);
    if (chosen != 0) PostWindowMessage(window, WM_COMMAND, chosen, 0);
}

void PaintSdlMenuStrip(WindowHandle handle, int lit) {
    PlatformWindow* window = FindPlatformWindow(handle);
    if (!window || window->destroying) return;
    // Without a strip, any strip the SDL window shows is removed.
    if (window->menuStrip == 0) {
        SetSdlWindowStrip(*window, nullptr);
        return;
    }
    std::vector<MenuItem> items;
    // A failed lookup leaves items empty and paints a bare strip.
    GetPlatformMenuItems(GetPlatformWindowMenu(handle), &items);
    GlyphRasterizer* font = AcquireGlyphRasterizer(kMenuUiFont, kMenuTextHeight, false);
    const MenuCanvas strip = PaintMenuStrip(items, LayOutMenuBar(items, font), window->clientWidth, lit, font);
    ReleaseGlyphRasterizer(font);
    SetSdlWindowStrip(*window, &strip);
}
