#include "platform/menu_tracking.h"
uint32_t TrackSdlPopupMenu(MenuHandle, int, int, WindowHandle) { return 0; }
void RefreshSdlMenuBar(WindowHandle) {}
