// Entry points that the frame loop, the window command and the display
// switches call into other subsystems.
#pragma once
#include <cstdint>

// Menus (engine/menu_building.cpp)
struct WindowRecord;
// Opens the popup that a command asked for during this frame, and waits for the
// player's choice; the choice (0 for none) becomes the menu command.
void OpenRequestedPopupMenu();
// Builds or removes the window's menu bar from its menu path; 0, non-zero
// after a reported error.
int SetWindowMenuByPath(WindowRecord* record);

// Engine tables built once at start-up by the subsystems that own them
void BuildSubsystemTables();
