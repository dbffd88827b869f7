// Inside the window system: what the menu table asks of the SDL menu drawing.
// Window thread only. Not for use outside platform/.
#pragma once
#include <cstdint>

#include "platform/menus.h"

// The height of a drawn menu bar, as the desktop's usual menu bars are.
inline constexpr int kMenuStripHeight = 22;

// Whether choosing `id` in `menu` (or its submenus) is possible: an item that is
// not greyed, not a separator and not a submenu entry carries it.
bool IsChoosableMenuId(MenuHandle menu, uint32_t id);

// Draws the popup and runs its own event loop until a choice or a close.
uint32_t TrackSdlPopupMenu(MenuHandle menu, int x, int y, WindowHandle owner);
// The window's menu bar changed: grow or shrink the client area and redraw.
void RefreshSdlMenuBar(WindowHandle window);
