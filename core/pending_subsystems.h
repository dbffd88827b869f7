// Entry points that the start-up, the frame and the shutdown call in subsystems
// whose work is still under way. Each moves to its subsystem's own header when
// that subsystem lands; until then core/pending_subsystems.cpp says what each
// one does meanwhile.
#pragma once
#include <cstdint>

// Layers, composition and presentation
bool IsMoviePlaying();

// Menus
struct WindowRecord;
void OpenRequestedPopupMenu();
// Builds or removes the window's menu bar from its menu path; 0, non-zero
// after a reported error.
int SetWindowMenuByPath(WindowRecord* record);

// Engine tables built once at start-up by the subsystems that own them
void BuildSubsystemTables();
