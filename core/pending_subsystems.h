// Entry points that the start-up, the frame and the shutdown call in subsystems
// whose work is still under way. Each moves to its subsystem's own header when
// that subsystem lands; until then core/pending_subsystems.cpp says what each
// one does meanwhile.
#pragma once
#include <cstdint>

// Input
void PollKeyboardAndMouse();
void UpdateInputFrame();
int InitJoysticks();              // 1 when a joystick is present

// The cursor on the screen and the screen's size (debug mode's corner watch).
bool ReadScreenCursorPosition(int* x, int* y, int* screenWidth, int* screenHeight);

// Layers, composition and presentation
int ComposeWindowLayers(int window);   // -1 on failure, else the quit flag
int PresentWindow(int window);         // non-zero on failure
bool IsMoviePlaying();

// Windows and display modes
void UpdateFullScreenMenuBar();
void OpenRequestedPopupMenu();

// Threads and devices of the start-up and the shutdown
void LeaveFullScreenForShutdown();
void ShowCursorForShutdown();
void FreeSaveItems();
int HandleScreenSaverCommandLine(int argc, char** argv);  // non-zero ends the program

// Engine tables built once at start-up by the subsystems that own them
void BuildSubsystemTables();
