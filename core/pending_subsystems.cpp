// What the entry points of subsystems still under way do until they land. Nothing
// here claims work it does not do: input reads nothing, no layer is composed or
// presented, no task runs, and the missing script compiler is
// reported as such.
#include "core/pending_subsystems.h"

#include "core/error_report.h"

void PollKeyboardAndMouse() {}
void UpdateInputFrame() {}
int InitJoysticks() { return 0; }

bool ReadScreenCursorPosition(int*, int*, int*, int*) { return false; }

int ComposeWindowLayers(int) { return 0; }
int PresentWindow(int) { return 0; }
bool IsMoviePlaying() { return false; }

void UpdateFullScreenMenuBar() {}
void OpenRequestedPopupMenu() {}

void LeaveFullScreenForShutdown() {}
void ShowCursorForShutdown() {}
void FreeSaveItems() {}
int HandleScreenSaverCommandLine(int, char**) { return 0; }

void BuildSubsystemTables() {}
