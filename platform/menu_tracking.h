// Inside the window system: the menu bar drawn above a window's picture, and
// what the menu table asks of the backends. Window thread only. Not for use
// outside platform/.
#pragma once
#include <cstdint>

#include "platform/menus.h"
#include "platform/window_system.h"

struct PlatformWindow;
struct MenuCanvas;

// The height of a drawn menu bar, as the desktop's usual menu bars are.
inline constexpr int kMenuStripHeight = 22;

// Whether choosing `id` in `menu` (or its submenus) is possible: an item that is
// not greyed, not a separator and not a submenu entry carries it.
bool IsChoosableMenuId(MenuHandle menu, uint32_t id);

// The height of the window's strip above its picture (0 without a menu bar).
int MenuStripHeightOf(const PlatformWindow& window);
// The height the host's window has for a picture of the window's client height.
int HostHeightOf(const PlatformWindow& window);
// The client height of a host window `hostHeight` high.
int ClientHeightFromHost(const PlatformWindow& window, int hostHeight);
// The window's menu bar changed: takes its strip height, grows or shrinks the
// host's window so that the picture keeps its size, and redraws the strip.
void RefreshPlatformMenuBar(WindowHandle window);
// A host event of a window: mouse positions become client positions; a click
// on the strip opens the bar (after which the event is done: true). F10 and
// Alt released alone open the bar's first menu after the event was handled.
bool RouteMenuBarEvent(PlatformWindow& window, HostEvent& event, bool* openBarAfter);
// Whether routing the host event opens the window's menu bar. A backend ends
// the batch of events it hands over after such an event: what the player did
// next belongs to the open menu, which reads it from the host's queue.
bool HostEventOpensMenuBar(const HostEvent& event);
// Opens the window's menu bar at item `index` and waits for the player; a
// choice is posted to the window as WM_COMMAND with the item's id.
void OpenPlatformMenuBar(WindowHandle window, int index, bool byKeyboard);

// A menu closed: the keys and buttons down now were pressed for it (the Enter
// that chose, say), so the game's key states show them up until released.
void KeepMenuKeysFromGame();

// The null backend's bar: the open menu is shown to the null chooser as a popup.
uint32_t TrackNullMenuBar(WindowHandle window, int index, bool byKeyboard);

// The null backend's queue as its menu reads it: takes the first queued key
// (skipping Alt releases and leaving window events where they are); false at
// a mouse event or when no key is queued.
bool TakeQueuedNullMenuKey(HostEvent* key);

// ---- The SDL backend ---------------------------------------------------------

// Draws the popup and runs its own event loop until a choice or a close.
uint32_t TrackSdlPopupMenu(MenuHandle menu, int x, int y, WindowHandle owner);
// The same for the window's menu bar, opened at item `index`.
uint32_t TrackSdlMenuBar(WindowHandle window, int index, bool byKeyboard);
// Draws the menu bar's strip of the window with bar item `lit` lit (-1: none).
void PaintSdlMenuStrip(WindowHandle window, int lit);
// Shows `strip` at the top of the window (null: no strip) and the picture below it.
void SetSdlWindowStrip(PlatformWindow& window, const MenuCanvas* strip);
// Shows the window's last picture again (something that covered it went away).
void ShowSdlWindowAgain(WindowHandle window);
// Gives the window the keyboard (a menu's list that had it closed).
void FocusSdlWindow(WindowHandle window);
// The engine window an SDL window id belongs to, or 0.
WindowHandle HandleOfSdlWindowId(uint32_t windowId);
