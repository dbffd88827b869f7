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

// Scripts
int StartSystemScript();          // 0, or non-zero when the system script cannot start
int RunScriptTasks();             // one script pass over the task tree; non-zero ends the run

// Layers, composition and presentation
int ComposeWindowLayers(int window);   // -1 on failure, else the quit flag
int PresentWindow(int window);         // non-zero on failure
bool IsMoviePlaying();

// Windows and display modes
void DispatchWaitingMessages();                      // clears gLoopAlive on WM_QUIT
void ShowMainWindowIfConfigured();                   // the first frame's show
void RemoveMainWindowSizingFrameUnlessConfigured();  // end of the style countdown
void CloseMainWindowWithoutAsking();                 // close behaviour 2, then WM_CLOSE
void UpdateFullScreenMenuBar();
void OpenRequestedPopupMenu();

// Configuration
bool GameThreadModeConfigured();

// Engine tables built once at start-up by the subsystems that own them
void BuildSubsystemTables();
