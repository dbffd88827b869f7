// What the menus' entry points do until the menus land: nothing, and they say so
// by returning "no menu bar".
#include "engine/pending_subsystems.h"

#include "core/error_report.h"

void OpenRequestedPopupMenu() {}
// The window keeps its menu path; the menus build the bar from it once they land.
int SetWindowMenuByPath(WindowRecord*) { return 0; }

void BuildSubsystemTables() {}
