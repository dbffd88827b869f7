// Menus drawn by the SDL backend: every open list (a popup, a bar's menu, a
// submenu) is a borderless popup window beside its parent item, painted on the
// CPU and driven by one event loop until the player chooses or closes. What a
// key or a click does is the navigation model's; this file shows its state:
// it opens and closes the list windows to match, paints the lit items and the
// bar's lit item in the window's strip.
#include <SDL2/SDL.h>

#include <algorithm>
#include <vector>

#include "platform/glyph_rasterizer.h"
#include "platform/menu_navigation.h"
#include "platform/menu_painting.h"
#include "platform/menu_tracking.h"
#include "platform/termination_signals.h"
#include "platform/window_internal.h"
#include "platform/window_x11.h"

namespace {

struct ListWindow {
    MenuHandle menu = 0;
    MenuListLayout layout;
    int x = 0, y = 0;            // desktop position
    int painted = -2;            // the selection last painted
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

struct Tracking {
    MenuNavigation nav;
    std::vector<ListWindow> lists;
    GlyphRasterizer* font = nullptr;
    int popupX = 0, popupY = 0;  // where a popup's list opens
    WindowHandle owner = 0;      // the window the menu belongs to
    bool clickedElsewhere = false;
    // A menu bar: its window, the strip's desktop position and its items' places.
    WindowHandle barWindow = 0;
    int barX = 0, barY = 0;
    MenuBarLayout barLayout;
    int litBar = -2;
    // Where the pointer was last seen on the desktop: a window that opens under
    // a still pointer reports a motion that is none.
    int pointerX = 0, pointerY = 0;
};

void CloseList(ListWindow& list) {
    if (list.renderer) SDL_DestroyRenderer(list.renderer);
    if (list.window) SDL_DestroyWindow(list.window);
    list.renderer = nullptr;
    list.window = nullptr;
}

void CloseListsFrom(Tracking& t, size_t keep) {
    while (t.lists.size() > keep) {
        CloseList(t.lists.back());
        t.lists.pop_back();
    }
}

void Paint(ListWindow& list, const MenuList& state, GlyphRasterizer* font) {
    const MenuCanvas canvas = PaintMenuList(state.items, list.layout, state.selected, font);
    SDL_Texture* texture = SDL_CreateTexture(list.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                             canvas.width, canvas.height);
    if (!texture) return;
    SDL_UpdateTexture(texture, nullptr, canvas.pixels.data(), canvas.width * 4);
    SDL_RenderClear(list.renderer);
    SDL_RenderCopy(list.renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(list.renderer);
    SDL_DestroyTexture(texture);
    list.painted = state.selected;
}

// Opens a window for `state` with its top-left corner at (x, y), kept on the screen.
bool OpenList(Tracking& t, const MenuList& state, int x, int y) {
    ListWindow list;
    list.menu = state.menu;
    list.layout = LayOutMenuList(state.items, t.font);
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
        x = std::clamp(x, bounds.x, std::max(bounds.x, bounds.x + bounds.w - list.layout.width));
        y = std::clamp(y, bounds.y, std::max(bounds.y, bounds.y + bounds.h - list.layout.height));
    }
    list.x = x;
    list.y = y;
    // Made hidden and shown without the focus: the keyboard stays with the
    // owner for the whole menu, as with a desktop's own menus. A list that
    // took it would take the keys typed while it is there along when it
    // closes (on a swap to the next bar menu, say), and leave the focus with
    // no window at all once gone.
    list.window = SDL_CreateWindow("menu", x, y, list.layout.width, list.layout.height,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU |
                                       SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (!list.window) return false;
    list.renderer = SDL_CreateRenderer(list.window, -1, SDL_RENDERER_SOFTWARE);
    if (!list.renderer) {
        CloseList(list);
        return false;
    }
    if (!X11MapWindow(list.window)) SDL_ShowWindow(list.window);
    t.lists.push_back(list);
    return true;
}

// Where list `index` of the navigation opens: a popup at its position, a bar's
// menu under its bar item, a submenu beside its parent item.
void PlaceOf(const Tracking& t, size_t index, int* x, int* y) {
    if (index == 0 && t.barWindow) {
        *x = t.barX + t.barLayout.lefts[t.nav.barIndex];
        *y = t.barY + kMenuStripHeight;
    } else if (index == 0) {
        *x = t.popupX;
        *y = t.popupY;
    } else {
        const ListWindow& parent = t.lists[index - 1];
        const int selected = std::max(0, t.nav.lists[index - 1].selected);
        *x = parent.x + parent.layout.width - 2;
        *y = parent.y + parent.layout.tops[selected] - 1;
    }
}

// Makes the windows match the navigation and paints what changed.
void Show(Tracking& t, bool repaintAll) {
    if (t.barWindow && t.litBar != t.nav.barIndex) {
        t.litBar = t.nav.barIndex;
        PaintSdlMenuStrip(t.barWindow, t.litBar);
    }
    for (size_t i = 0; i < t.lists.size(); ++i)
        if (i >= t.nav.lists.size() || t.lists[i].menu != t.nav.lists[i].menu) {
            CloseListsFrom(t, i);
            break;
        }
    while (t.lists.size() < t.nav.lists.size()) {
        const size_t index = t.lists.size();
        int x = 0, y = 0;
        PlaceOf(t, index, &x, &y);
        if (!OpenList(t, t.nav.lists[index], x, y)) {
            // A list that cannot be shown cannot be used either: a menu the
            // player cannot see must not keep the game waiting.
            if (index == 0) CloseMenuNavigation(t.nav);
            else t.nav.lists.resize(index);
            break;
        }
    }
    for (size_t i = 0; i < t.lists.size(); ++i)
        if (repaintAll || t.lists[i].painted != t.nav.lists[i].selected) Paint(t.lists[i], t.nav.lists[i], t.font);
}

// The open list whose window an event names, or -1.
int ListOfWindow(const Tracking& t, uint32_t windowId) {
    for (size_t i = 0; i < t.lists.size(); ++i)
        if (SDL_GetWindowID(t.lists[i].window) == windowId) return static_cast<int>(i);
    return -1;
}

// The bar item under a position in an SDL window, -2 when the position is not on the strip.
int BarItemAt(const Tracking& t, uint32_t windowId, int x, int y) {
    if (!t.barWindow || HandleOfSdlWindowId(windowId) != t.barWindow || y < 0 || y >= kMenuStripHeight) return -2;
    return MenuBarItemAt(t.barLayout, x);
}

// Whether a motion event moved the pointer on the desktop (and notes where it is now).
bool PointerMoved(Tracking& t, const SDL_MouseMotionEvent& e) {
    int x = e.x, y = e.y;
    const int list = ListOfWindow(t, e.windowID);
    if (list >= 0) {
        x += t.lists[list].x;
        y += t.lists[list].y;
    } else if (const PlatformWindow* window = FindPlatformWindow(HandleOfSdlWindowId(e.windowID))) {
        x += window->x;
        y += window->y;
    }
    const bool moved = x != t.pointerX || y != t.pointerY;
    t.pointerX = x;
    t.pointerY = y;
    return moved;
}

bool KeyOf(SDL_Keycode sym, MenuKey* key) {
    switch (sym) {
        case SDLK_ESCAPE: *key = MenuKey::kEscape; return true;
        case SDLK_LEFT: *key = MenuKey::kLeft; return true;
        case SDLK_RIGHT: *key = MenuKey::kRight; return true;
        case SDLK_UP: *key = MenuKey::kUp; return true;
        case SDLK_DOWN: *key = MenuKey::kDown; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE: *key = MenuKey::kEnter; return true;
        default: return false;
    }
}

// Sets aside the button presses made before the menu opened. The game reads
// the buttons from the desktop, so it can see the button that opens a popup
// held while that press is still on its way as an event; read in the menu's
// loop, the press would count as a click elsewhere and close the menu at once.
// The presses are the game window's and reach it once the menu closes.
void SetAsideEarlierPresses(std::vector<SDL_Event>& deferred) {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN) == 1) deferred.push_back(e);
}

uint32_t Track(Tracking& t) {
    std::vector<SDL_Event> deferred;
    SetAsideEarlierPresses(deferred);
    SDL_GetGlobalMouseState(&t.pointerX, &t.pointerY);
    Show(t, true);
    while (t.nav.open) {
        // The menu waits for the player; a terminating signal closes it as
        // Escape does, so the game's end does not wait for a choice.
        if (TerminationSignalArrived()) {
            CloseMenuNavigation(t.nav);
            break;
        }
        SDL_Event e;
        // Polled, not waited for: while SDL waits it may wake itself through a
        // list window that this loop has just destroyed, which ends the process.
        if (!SDL_PollEvent(&e)) {
            SDL_Delay(5);
            continue;
        }
        bool repaintAll = false;
        switch (e.type) {
            case SDL_KEYDOWN: {
                MenuKey key;
                if (KeyOf(e.key.keysym.sym, &key)) PressMenuKey(t.nav, key);
                else if (e.key.keysym.sym == SDLK_F10 && t.barWindow) CloseMenuNavigation(t.nav);
                break;
            }
            case SDL_MOUSEMOTION: {
                if (!PointerMoved(t, e.motion)) break;
                const int list = ListOfWindow(t, e.motion.windowID);
                if (list >= 0) {
                    HoverMenuItem(t.nav, list, MenuListItemAt(t.lists[list].layout, t.nav.lists[list].items.size(), e.motion.y));
                } else if (const int item = BarItemAt(t, e.motion.windowID, e.motion.x, e.motion.y); item >= 0) {
                    HoverBarItem(t.nav, item);
                }
                break;
            }
            case SDL_MOUSEBUTTONDOWN: {
                if (ListOfWindow(t, e.button.windowID) >= 0) break;
                const int item = BarItemAt(t, e.button.windowID, e.button.x, e.button.y);
                if (item >= 0) {
                    ClickBarItem(t.nav, item);
                } else {
                    CloseMenuNavigation(t.nav);  // a click elsewhere
                    t.clickedElsewhere = true;
                }
                break;
            }
            case SDL_MOUSEBUTTONUP: {
                const int list = ListOfWindow(t, e.button.windowID);
                if (list >= 0)
                    ClickMenuItem(t.nav, list, MenuListItemAt(t.lists[list].layout, t.nav.lists[list].items.size(), e.button.y));
                break;
            }
            case SDL_QUIT:
                deferred.push_back(e);
                CloseMenuNavigation(t.nav);
                break;
            case SDL_WINDOWEVENT:
                if (ListOfWindow(t, e.window.windowID) >= 0) {
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) repaintAll = true;
                } else {
                    // What a closed list covered is drawn again at once.
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) ShowSdlWindowAgain(HandleOfSdlWindowId(e.window.windowID));
                    deferred.push_back(e);
                }
                break;
            default: break;
        }
        if (t.nav.open) Show(t, repaintAll);
    }
    CloseListsFrom(t, 0);
    if (t.barWindow) PaintSdlMenuStrip(t.barWindow, -1);
    // The keyboard goes back to the window the menu belongs to, unless the
    // player clicked somewhere else to close it.
    if (!t.clickedElsewhere) FocusSdlWindow(t.owner);
    KeepMenuKeysFromGame();
    // The game's windows get what happened to them meanwhile (not the clicks
    // and keys that belonged to the menu).
    for (SDL_Event& e : deferred) SDL_PushEvent(&e);
    return t.nav.chosen;
}

}  // namespace

uint32_t TrackSdlPopupMenu(MenuHandle menu, int x, int y, WindowHandle owner) {
    Tracking t;
    t.owner = owner;
    t.nav = StartPopupNavigation(menu);
    if (!t.nav.open) return 0;
    t.font = AcquireGlyphRasterizer(kMenuUiFont, kMenuTextHeight, false);
    t.popupX = x;
    t.popupY = y;
    const uint32_t chosen = Track(t);
    ReleaseGlyphRasterizer(t.font);
    return chosen;
}

uint32_t TrackSdlMenuBar(WindowHandle window, int index, bool byKeyboard) {
    const PlatformWindow* owner = FindPlatformWindow(window);
    if (!owner) return 0;
    Tracking t;
    t.nav = StartBarNavigation(GetPlatformWindowMenu(window), index, byKeyboard);
    if (!t.nav.open) return t.nav.chosen;
    t.font = AcquireGlyphRasterizer(kMenuUiFont, kMenuTextHeight, false);
    t.barWindow = window;
    t.owner = window;
    t.barX = owner->x;
    t.barY = owner->y;
    t.barLayout = LayOutMenuBar(t.nav.bar, t.font);
    const uint32_t chosen = Track(t);
    ReleaseGlyphRasterizer(t.font);
    return chosen;
}
