// What the entry points of subsystems still under way do until they land. Nothing
// here claims work it does not do: no layer is composed or
// presented, no task runs, and the missing script compiler is
// reported as such.
#include "core/pending_subsystems.h"

#include "core/error_report.h"

bool IsMoviePlaying() { return false; }

void OpenRequestedPopupMenu() {}
// The window keeps its menu path; the menus build the bar from it once they land.
int SetWindowMenuByPath(WindowRecord*) { return 0; }

void BuildSubsystemTables() {}
