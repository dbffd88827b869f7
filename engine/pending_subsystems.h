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

// Engine tables built once at start-up by the subsystems that own them
void BuildSubsystemTables();
