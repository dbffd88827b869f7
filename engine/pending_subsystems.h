// Entry points that the start-up, the frame and the shutdown call in subsystems
// whose work is still under way. Each moves to its subsystem's own header when
// that subsystem lands; until then core/pending_subsystems.cpp says what each
// one does meanwhile.
#pragma once
#include <cstdint>

// Windows and display modes
void UpdateFullScreenMenuBar();
void OpenRequestedPopupMenu();

// Threads and devices of the start-up and the shutdown
void LeaveFullScreenForShutdown();
int HandleScreenSaverCommandLine(int argc, char** argv);  // non-zero ends the program

// Engine tables built once at start-up by the subsystems that own them
void BuildSubsystemTables();
