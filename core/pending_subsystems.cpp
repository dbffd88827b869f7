// What the entry points of subsystems still under way do until they land: input
// reads nothing, no layer is composed or presented, and starting the system
// script reports that the script engine is missing, so a run ends with a
// numbered error instead of pretending to play.
#include "core/pending_subsystems.h"

#include "core/error_report.h"

void PollKeyboardAndMouse() {}
void UpdateInputFrame() {}
int InitJoysticks() { return 0; }

int StartSystemScript() {
    ReportErrorNoArgs(900050, kFatal);
    return 1;
}
int RunScriptTasks() { return 0; }

int ComposeWindowLayers(int) { return 0; }
int PresentWindow(int) { return 0; }
bool IsMoviePlaying() { return false; }

void DispatchWaitingMessages() {}
void ShowMainWindowIfConfigured() {}
void RemoveMainWindowSizingFrameUnlessConfigured() {}
void CloseMainWindowWithoutAsking() {}
void UpdateFullScreenMenuBar() {}
void OpenRequestedPopupMenu() {}

bool GameThreadModeConfigured() { return false; }
void BuildSubsystemTables() {}
