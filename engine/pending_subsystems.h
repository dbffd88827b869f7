// Entry points of the menus, which are not built yet. The frame loop and the
// window command call them; until the menus land they change nothing, and a
// script that reaches a menu command stops with error 900060.
#pragma once
#include <cstdint>

// Menus
struct WindowRecord;
void OpenRequestedPopupMenu();
// Builds or removes the window's menu bar from its menu path; 0, non-zero
// after a reported error.
int SetWindowMenuByPath(WindowRecord* record);
// Builds the tray menu set from the menu node at the resolved `path` (nothing
// when it is missing); 0, -1 after a reported error.
int SetTrayMenuByPath(const char* path);
// Makes the tray menu the pending popup at (x, y) in window 0's client
// coordinates; the frame opens it at its end.
void OpenTrayMenuAt(int x, int y);

// Engine tables built once at start-up by the subsystems that own them
void BuildSubsystemTables();
