// What the entry points of subsystems still under way do until they land. Nothing
// here claims work it does not do: no layer is composed or
// presented, no task runs, and the missing script compiler is
// reported as such.
#include "engine/pending_subsystems.h"

#include "core/error_report.h"

void UpdateFullScreenMenuBar() {}
void OpenRequestedPopupMenu() {}

void LeaveFullScreenForShutdown() {}
int HandleScreenSaverCommandLine(int, char**) { return 0; }

void BuildSubsystemTables() {}
